/*
 * Reads, writes and edits the preferences: the update folder, the source-calibration folder, and
 * whether that folder is searched first. ReadPreferences and WritePreferences map PreferenceValues
 * onto entries of one profile section, whose names come from the string table. The dialog copies
 * m_values into its controls and back through the transfer methods. OnOK then normalises the
 * folders before ending the dialog. Each browse button fills its edit from a folder chooser.
 */
#include "view/preferences_dlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/statbox.h>
#include <wx/textctrl.h>

#include "common/dialog_services.h"
#include "common/text_conv.h"
#include "platform/string_table.h"
#include "res/string_ids.h"
#include "settings/profile.h"
#include "view/dialog_units.h"

namespace {

// Control ids of the dialog.
enum : int {
  IDC_UPDATE_PATH = 1019,
  IDC_SOURCE_CAL_PATH = 1020,
  IDC_ALWAYS_USE_SOURCE_CAL_FOLDER = 1021,
};

// Adds a slash only when the text lacks one at its end, so "/up" becomes "/up/" and "/up/" stays
// as it is.
void EndWithSeparator(wxString& folder) {
  if (!folder.EndsWith("/")) folder += "/";
}

}  // namespace

void NormalisePreferenceFolders(PreferenceValues& values) {
  // An empty update path leaves both folders untouched. Update "" with source "/cal" stays as it
  // is, while update "/up" with source "/cal" becomes "/up/" and "/cal/".
  if (values.m_strUpdatePath.empty()) return;
  EndWithSeparator(values.m_strUpdatePath);
  if (!values.m_strSourceCalPath.empty()) EndWithSeparator(values.m_strSourceCalPath);
}

PreferenceValues ReadPreferences(const CProfile& profile) {
  const std::string section = LoadResString(IDS_PREFERENCES_SECTION);
  const ProfileContents contents = profile.Read();
  const auto text = [&](unsigned entry) {
    const std::string* value = contents.Find(section, LoadResString(entry));
    // A missing entry reads as an empty folder.
    return value ? FromSystemPath(*value) : wxString();
  };
  PreferenceValues values;
  values.m_strUpdatePath = text(IDS_UPDATE_PATH_ENTRY);
  values.m_strSourceCalPath = text(IDS_SOURCE_CAL_PATH_ENTRY);
  // Any nonzero stored number counts as true; a missing entry gives the default 0, which is false.
  values.m_bAlwaysUseSourceCalFolder =
      contents.FindInt(section, LoadResString(IDS_ALWAYS_USE_SOURCE_CAL_FOLDER_ENTRY), 0) != 0;
  return values;
}

bool WritePreferences(CProfile& profile, const PreferenceValues& values) {
  const std::string section = LoadResString(IDS_PREFERENCES_SECTION);
  return profile.Edit([&](ProfileContents& contents) {
    // The && chain stops at the first Set that fails, so the later entries are not set and the
    // edit's function returns false.
    return contents.Set(section, LoadResString(IDS_UPDATE_PATH_ENTRY), ToSystemPath(values.m_strUpdatePath)) &&
           contents.Set(section, LoadResString(IDS_SOURCE_CAL_PATH_ENTRY), ToSystemPath(values.m_strSourceCalPath)) &&
           contents.Set(section, LoadResString(IDS_ALWAYS_USE_SOURCE_CAL_FOLDER_ENTRY),
                        values.m_bAlwaysUseSourceCalFolder ? "1" : "0");
  });
}

CPreferencesDlg::CPreferencesDlg(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, "Preferences", wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
  // An edit with its browse button at the right end of the edit's place.
  const auto browseEdit = [this](int id, int x, int y, const char* title) {
    constexpr int kButtonWidth = 16;
    auto* edit = new wxTextCtrl(this, id);
    // The edit and its button together take 187 dialog units: 171 for the edit, then 16 for the
    // button starting at x + 171.
    PlaceInDialogUnits(edit, x, y, 187 - kButtonWidth, 14);
    auto* browse = new wxButton(this, wxID_ANY, "...", wxDefaultPosition, wxDefaultSize, wxBU_EXACTFIT);
    PlaceInDialogUnits(browse, x + 187 - kButtonWidth, y, kButtonWidth, 14);
    // The button is stretched to the edit's actual pixel top and height, so the two line up
    // whatever size the button took.
    browse->SetSize(wxRect(browse->GetPosition().x, edit->GetPosition().y, browse->GetSize().x, edit->GetSize().y));
    browse->SetToolTip(title);
    // Only the title pointer is captured, so the title has to stay valid as long as the dialog
    // does.
    browse->Bind(wxEVT_BUTTON, [this, edit, title](wxCommandEvent&) { Browse(edit, title); });
    return edit;
  };
  const auto place = [](auto* w, int x, int y, int cx, int cy) {
    PlaceInDialogUnits(w, x, y, cx, cy);
    return w;
  };

  // In the template's order, which is also the tab order.
  place(new wxButton(this, wxID_OK, "OK"), 109, 116, 50, 14)->SetDefault();
  place(new wxButton(this, wxID_CANCEL, "Cancel"), 166, 116, 50, 14);
  place(new wxStaticBox(this, wxID_ANY, "Upgrade File Location"), 7, 7, 209, 47);
  m_editUpdatePath = browseEdit(IDC_UPDATE_PATH, 18, 23, kUpdatePathTitle);
  place(new wxStaticBox(this, wxID_ANY, "Source Calibration Folder"), 7, 59, 209, 47);
  m_editSourceCalPath = browseEdit(IDC_SOURCE_CAL_PATH, 18, 75, kSourceCalPathTitle);
  m_checkAlwaysUseSourceCalFolder = place(
      new wxCheckBox(this, IDC_ALWAYS_USE_SOURCE_CAL_FOLDER, "Always look in this folder first"), 18, 92, 109, 10);
  // 223 by 137 dialog units, converted to pixels for the dialog's font.
  SetClientSize(ConvertDialogToPixels(wxSize(223, 137)));
  // OK goes through OnOK so that the folders are normalised before the dialog ends.
  Bind(wxEVT_BUTTON, &CPreferencesDlg::OnOK, this, wxID_OK);
}

bool CPreferencesDlg::TransferDataToWindow() {
  // ChangeValue, unlike SetValue, sends no text-change event.
  m_editUpdatePath->ChangeValue(m_values.m_strUpdatePath);
  m_editSourceCalPath->ChangeValue(m_values.m_strSourceCalPath);
  m_checkAlwaysUseSourceCalFolder->SetValue(m_values.m_bAlwaysUseSourceCalFolder);
  return true;
}

bool CPreferencesDlg::TransferDataFromWindow() {
  m_values.m_strUpdatePath = m_editUpdatePath->GetValue();
  m_values.m_strSourceCalPath = m_editSourceCalPath->GetValue();
  m_values.m_bAlwaysUseSourceCalFolder = m_checkAlwaysUseSourceCalFolder->GetValue();
  return true;
}

void CPreferencesDlg::OnOK(wxCommandEvent&) {
  // When validation fails, the dialog stays open and m_values is left unchanged.
  if (!Validate() || !TransferDataFromWindow()) return;
  NormalisePreferenceFolders(m_values);
  EndModal(wxID_OK);
}

void CPreferencesDlg::Browse(wxTextCtrl* edit, const wxString& title) {
  wxString folder;
  // A cancelled chooser leaves the edit as it was.
  if (GetDialogServices().ChooseFolder(this, title, edit->GetValue(), folder)) edit->SetValue(folder);
}
