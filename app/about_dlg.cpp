#include "app/about_dlg.h"

#include <wx/button.h>
#include <wx/hyperlink.h>
#include <wx/log.h>
#include <wx/sizer.h>
#include <wx/statbmp.h>
#include <wx/statline.h>
#include <wx/stattext.h>
#include <wx/utils.h>

#include "common/text_conv.h"
#include "platform/string_table.h"
#include "platform/text.h"
#include "platform/ui_services.h"
#include "res/app_ids.h"
#include "res/app_resources.h"
#include "res/string_ids.h"

CAboutDlg::CAboutDlg(wxWindow* parent, const IVersionBlock* block)
    : wxDialog(parent, IDD_ABOUTBOX, "About TessaryAuthor") {
  // Read once. Each line below looks its id up in these pairs, and the first matching pair wins.
  const std::vector<std::pair<int, std::string>> texts = ReadAboutTexts(block);
  // An id with no pair still gets its control, with an empty label, so GetLineText finds a window
  // for every line.
  const auto line = [&](int id) {
    for (const auto& [textId, text] : texts)
      if (textId == id) return new wxStaticText(this, id, FromSystemText(text));
    return new wxStaticText(this, id, wxString());
  };

  auto* lines = new wxBoxSizer(wxVERTICAL);
  const auto addLine = [&](wxWindow* w) { lines->Add(w, 0, wxEXPAND | wxBOTTOM, FromDIP(3)); };
  addLine(line(IDC_APP_DESCRIPTION));
  addLine(line(IDC_FILE_VERSION));
  addLine(line(IDC_PRODUCT_VERSION));
  addLine(line(IDC_DATE));
  lines->Add(new wxStaticLine(this), 0, wxEXPAND | wxTOP | wxBOTTOM, FromDIP(5));
  addLine(line(IDC_COPYRIGHT));
  addLine(line(IDC_LEGAL));
  lines->Add(new wxStaticLine(this), 0, wxEXPAND | wxTOP | wxBOTTOM, FromDIP(5));
  m_linkWeb = new wxHyperlinkCtrl(this, IDC_WEB_LINK, "https://www.brevanta.example", "https://www.brevanta.example");
  m_linkMail = new wxHyperlinkCtrl(this, IDC_MAIL_LINK, "support@brevanta.example", "mailto:support@brevanta.example");
  addLine(m_linkWeb);
  addLine(m_linkMail);
  // Both links' events reach the dialog and are handled here without being skipped. OnLink tells
  // the two apart by control id.
  Bind(wxEVT_HYPERLINK, &CAboutDlg::OnLink, this);

  wxStaticBitmap* icon = nullptr;
  // Without the icon resource there is no bitmap, and the row starts with the text column.
  if (const res::IconResource* r = res::FindIcon(IDR_MAINFRAME))
    icon = new wxStaticBitmap(this, wxID_ANY, wxBitmap(r->xpm32));
  auto* ok = new wxButton(this, wxID_OK, "OK");
  ok->SetDefault();

  auto* row = new wxBoxSizer(wxHORIZONTAL);
  if (icon) row->Add(icon, 0, wxALL, FromDIP(10));
  row->Add(lines, 1, wxTOP | wxBOTTOM, FromDIP(10));
  row->Add(ok, 0, wxALL, FromDIP(10));
  SetSizerAndFit(row);
  CentreOnParent();
}

// Found among the dialog's children by id. An id with no window gives an empty string.
wxString CAboutDlg::GetLineText(int controlId) const {
  const wxWindow* w = FindWindow(controlId);
  return w ? w->GetLabel() : wxString();
}

void CAboutDlg::OnLink(wxHyperlinkEvent& event) {
  // The toolkit's own report of a failure is a system error's number and text, which tells the
  // user nothing.
  bool opened = false;
  {
    // Silences the toolkit's log only until the end of this block.
    wxLogNull quiet;
    opened = wxLaunchDefaultBrowser(event.GetURL());
  }
  if (opened) return;
  const bool mail = event.GetId() == IDC_MAIL_LINK;
  // For the mail link, the text after the first ':' drops the scheme, so the message names the
  // bare address.
  const std::string address = ToSystemText(mail ? event.GetURL().AfterFirst(':') : event.GetURL());
  // The message comes from the string table, chosen by which link failed, with the address filled
  // in.
  AfxMessageBox(tessary::Format(LoadResString(mail ? IDS_MAIL_LINK_NOT_OPENED : IDS_WEB_LINK_NOT_OPENED).c_str(),
                                address.c_str()),
                MB_OK | MB_ICONEXCLAMATION);
}
