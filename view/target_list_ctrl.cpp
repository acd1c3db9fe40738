#include "view/target_list_ctrl.h"

#include <sys/stat.h>

#include <algorithm>
#include <memory>
#include <numeric>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcclient.h>
#include <wx/dnd.h>
#include <wx/menu.h>
#include <wx/renderer.h>

#include "common/bind_command.h"
#include "common/text_conv.h"
#include "document/update_document_data.h"
#include "platform/file.h"
#include "res/app_ids.h"
#include "settings/app_settings.h"
#include "settings/profile.h"
#include "view/clipboard_keeper.h"
#include "view/handler_guard.h"
#include "view/resource_menu.h"

wxDEFINE_EVENT(EVT_FILES_DROPPED, CFilesDroppedEvent);

CFilesDroppedEvent::CFilesDroppedEvent(wxEventType type, int id, std::vector<std::string> paths)
    : wxCommandEvent(type, id), m_paths(std::move(paths)) {}

std::vector<std::string> FilterDroppedFiles(const std::vector<std::string>& paths) {
  std::vector<std::string> files;
  for (const std::string& path : paths) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    files.push_back(path);
  }
  return files;
}

// Hands what the desktop drops on the list to the list.
class CTargetDropTarget : public wxFileDropTarget {
 public:
  explicit CTargetDropTarget(CTargetListCtrl* list) : m_list(list) {}
  bool OnDropFiles(wxCoord, wxCoord, const wxArrayString& names) override {
    // Called from the toolkit's drop callback, which no exception may cross.
    return GuardHandler([&] {
      std::vector<std::string> paths;
      for (const wxString& name : names) paths.push_back(ToSystemPath(name));
      m_list->FilesDropped(paths);
    });
  }

 private:
  CTargetListCtrl* m_list;
};

namespace {

constexpr const char* kColumnTitles[] = {"CalibrationID", "SoftwareID"};
// How far in from its column's edge the toolkit's list sets a cell's text.
constexpr int kCellTextInset = 2;

// The text of a row's cell in column: the target's calibration ID, then its software ID.
const std::string& CellText(const CTargetObj& target, long column) {
  return column == 0 ? target.m_strCalibrationID : target.m_strSoftwareID;
}

}  // namespace

CTargetListCtrl::~CTargetListCtrl() { SaveColumns(); }

bool CTargetListCtrl::Create(wxWindow* parent, wxWindowID id, const wxPoint& pos, const wxSize& size) {
  if (!wxListCtrl::Create(parent, id, pos, size, wxLC_REPORT | wxLC_VIRTUAL | wxBORDER_SIMPLE)) return false;
  SetDropTarget(new CTargetDropTarget(this));
  // The rows and the header are windows of their own, and the list's drop target covers only the
  // rows: a drop on the header is a drop on the list too.
  for (wxWindow* part : GetChildren())
    if (!part->GetDropTarget()) part->SetDropTarget(new CTargetDropTarget(this));
  for (int i = 0; i < 2; ++i) InsertColumn(i, kColumnTitles[i], wxLIST_FORMAT_LEFT);
  // The toolkit sets a title further in than the cells below it: the header is drawn here.
  for (wxWindow* part : GetChildren())
    if (!part->HasFlag(wxWANTS_CHARS)) part->Bind(wxEVT_PAINT, &CTargetListCtrl::OnPaintHeader, this);

  // The columns share the list's width until the profile says otherwise.
  const int width = GetClientSize().x;
  for (int i = 0; i < GetColumnCount(); ++i) SetColumnWidth(i, width / GetColumnCount());
  RestoreColumns();
  m_columnsReady = true;

  Bind(wxEVT_CONTEXT_MENU, &CTargetListCtrl::OnContextMenu, this);
  // A right click on the header comes as the header's own event, not as a context-menu request.
  Bind(wxEVT_LIST_COL_RIGHT_CLICK, [this](wxListEvent&) { RequestContextMenu(wxDefaultPosition); });
  Bind(wxEVT_LIST_COL_END_DRAG, &CTargetListCtrl::OnColumnDragged, this);
  // Rows taken away through the toolkit's own calls take their targets with them.
  Bind(wxEVT_LIST_DELETE_ITEM, &CTargetListCtrl::OnRowDeleted, this);
  Bind(wxEVT_LIST_DELETE_ALL_ITEMS, &CTargetListCtrl::OnAllRowsDeleted, this);
  BindCommand(*this, &CTargetListCtrl::OnCopyToClipboard, this, ID_COPY_TO_CLIPBOARD);
  BindCommandUpdate(*this, &CTargetListCtrl::OnUpdateCopyToClipboard, this, ID_COPY_TO_CLIPBOARD);
  return true;
}

// ---------------------------------------------------------------- header

void CTargetListCtrl::OnPaintHeader(wxPaintEvent& event) {
  auto* header = static_cast<wxWindow*>(event.GetEventObject());
  wxPaintDC dc(header);
  wxRendererNative& renderer = wxRendererNative::Get();
  const wxSize size = header->GetClientSize();
  // The header follows the rows when they are scrolled sideways.
  int x = 0;
  CalcScrolledPosition(0, 0, &x, nullptr);
  const int state = IsEnabled() ? 0 : int{wxCONTROL_DISABLED};
  dc.SetFont(header->GetFont());
  dc.SetTextForeground(header->GetForegroundColour());
  for (int i = 0; i < GetColumnCount() && x < size.x; ++i) {
    const int width = GetColumnWidth(i);
    const wxRect cell(x, 0, width, size.y);
    renderer.DrawHeaderButton(header, dc, cell, state);
    const wxRect text = cell.Deflate(kCellTextInset, 0);
    wxString title;
    ReadColumnTitle(i, title);
    title = wxControl::Ellipsize(title, dc, wxELLIPSIZE_END, text.width);
    wxDCClipper clip(dc, text);
    dc.DrawLabel(title, text, wxALIGN_LEFT | wxALIGN_CENTER_VERTICAL);
    x += width;
  }
  // The rest of the header, right of the last column, as an empty title.
  if (x < size.x) renderer.DrawHeaderButton(header, dc, wxRect(x, 0, size.x - x, size.y), state | wxCONTROL_DIRTY);
}

bool CTargetListCtrl::ReadColumnTitle(int column, wxString& title) const {
  wxListItem item;
  item.SetMask(wxLIST_MASK_TEXT);
  if (!GetColumn(column, item)) return false;
  title = item.GetText();
  return true;
}

// ---------------------------------------------------------------- column widths

void CTargetListCtrl::RestoreColumns() {
  std::vector<int> widths;
  const ProfileContents contents = GetAppProfile()->Read();
  if (const std::string* stored = contents.Find(kProfileSection, kProfileEntry)) {
    m_storedWidths = ParseColumnWidths(*stored);
    widths = m_storedWidths;
  }
  // Without a width of column 0 the profile holds nothing of ours yet.
  if (widths.empty() || widths[0] == 0) {
    AutoSizeColumns();
    return;
  }
  for (int i = 0; i < GetColumnCount() && i < static_cast<int>(widths.size()); ++i)
    if (widths[static_cast<size_t>(i)] > 0) SetColumnWidth(i, widths[static_cast<size_t>(i)]);
}

void CTargetListCtrl::AutoSizeColumns() {
  const int count = GetColumnCount();
  if (count == 0) return;
  // The columns share the list's width (an ID is far wider than its title), none narrower than
  // its title; the last one takes what is left.
  const int share = GetClientSize().x / count;
  int total = 0;
  for (int i = 0; i < count; ++i) {
    SetColumnWidth(i, wxLIST_AUTOSIZE_USEHEADER);
    SetColumnWidth(i, std::max(GetColumnWidth(i), share));
    total += GetColumnWidth(i);
  }
  const int room = GetClientSize().x - total;
  if (room > 0) SetColumnWidth(count - 1, GetColumnWidth(count - 1) + room);
}

void CTargetListCtrl::SaveColumns() {
  if (!m_columnsReady) return;
  std::vector<int> widths;
  for (int i = 0; i < GetColumnCount(); ++i) widths.push_back(GetColumnWidth(i));
  // Unchanged widths are not written, so that closing this list keeps what another window or
  // another copy of the program stored meanwhile.
  if (widths == m_storedWidths) return;
  if (GetAppProfile()->WriteProfileString(kProfileSection, kProfileEntry, FormatColumnWidths(widths)))
    m_storedWidths = widths;
}

void CTargetListCtrl::OnColumnDragged(wxListEvent& event) {
  event.Skip();
  // The header sets the new width after telling of the drag's end.
  CallAfter([this] { SaveColumns(); });
}

// ---------------------------------------------------------------- rows

int CTargetListCtrl::InsertTarget(CTargetObj* target) {
  m_rows.push_back(target);
  SetItemCount(static_cast<long>(m_rows.size()));
  return static_cast<int>(m_rows.size() - 1);
}

void CTargetListCtrl::InsertTargets(const std::vector<std::unique_ptr<CTargetObj>>& targets) {
  m_rows.reserve(m_rows.size() + targets.size());
  for (const auto& target : targets) m_rows.push_back(target.get());
  SetItemCount(static_cast<long>(m_rows.size()));
}

CTargetObj* CTargetListCtrl::GetTarget(long n) const {
  return n >= 0 && static_cast<size_t>(n) < m_rows.size() ? m_rows[static_cast<size_t>(n)] : nullptr;
}

wxString CTargetListCtrl::OnGetItemText(long row, long column) const {
  const CTargetObj* target = GetTarget(row);
  if (!target) return wxString();
  return FromSystemText(CellText(*target, column));
}

// The toolkit's virtual list keeps the rows whose selection differs from its default (none or
// all selected) in a sorted array, but looks a row up in it from its start: asking row by row
// would cost the rows times that array, hours for half of a million rows selected. Instead each
// row, from the last, is set to the default state, which finds it by a binary search and takes
// it from the end of the array; whether the count of selected rows moved tells its state. The
// rows that differed are then set back, each added at the array's end.
std::vector<long> CTargetListCtrl::ReadSelection(bool keep) {
  std::vector<long> rows;
  const long count = GetItemCount();
  const long selected = GetSelectedItemCount();
  if (selected == 0) return rows;
  if (selected == count) {
    rows.resize(static_cast<size_t>(count));
    std::iota(rows.begin(), rows.end(), 0L);
    if (!keep) SetItemState(-1, 0, wxLIST_STATE_SELECTED);
    return rows;
  }
  // Reading is no change of the selection: nothing is told of it.
  wxEventBlocker quiet(this, wxEVT_LIST_ITEM_SELECTED);
  quiet.Block(wxEVT_LIST_ITEM_DESELECTED);
  // A row added at the end is in the default state.
  SetItemCount(count + 1);
  const bool allByDefault = GetSelectedItemCount() > selected;
  SetItemCount(count);
  const long toDefault = allByDefault ? wxLIST_STATE_SELECTED : 0;
  std::vector<long> differing;
  for (long row = count - 1, before = selected; row >= 0; --row) {
    SetItemState(row, toDefault, wxLIST_STATE_SELECTED);
    const long now = GetSelectedItemCount();
    if (now != before) differing.push_back(row);
    before = now;
  }
  std::reverse(differing.begin(), differing.end());
  if (allByDefault) {
    rows.reserve(static_cast<size_t>(selected));
    auto next = differing.begin();
    for (long row = 0; row < count; ++row) {
      if (next != differing.end() && *next == row)
        ++next;
      else
        rows.push_back(row);
    }
  } else {
    rows = differing;
  }
  if (keep)
    for (long row : differing) SetItemState(row, allByDefault ? 0 : wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  else if (allByDefault)
    SetItemState(-1, 0, wxLIST_STATE_SELECTED);
  return rows;
}

void CTargetListCtrl::DeleteRows(const std::vector<long>& rows) {
  std::vector<bool> gone(m_rows.size());
  for (long row : rows)
    if (row >= 0 && static_cast<size_t>(row) < gone.size()) gone[static_cast<size_t>(row)] = true;
  DeleteFlaggedRows(gone);
}

void CTargetListCtrl::DeleteRowsOf(const std::vector<const CTargetObj*>& targets) {
  std::vector<bool> gone(m_rows.size());
  for (size_t i = 0; i < m_rows.size(); ++i) gone[i] = std::binary_search(targets.begin(), targets.end(), m_rows[i]);
  DeleteFlaggedRows(gone);
}

// One pass, whatever the count: the toolkit's DeleteItem would move every later row and every
// selected index once for each row.
void CTargetListCtrl::DeleteFlaggedRows(const std::vector<bool>& gone) {
  if (std::find(gone.begin(), gone.end(), true) == gone.end()) return;
  // Where each staying row goes, and the selection and the current row carried along. A current
  // row that goes passes to the row that comes into its place (the one before it at the end).
  const std::vector<long> selected = ReadSelection(false);
  const long current = GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
  std::vector<long> newIndex(m_rows.size());
  size_t kept = 0;
  for (size_t i = 0; i < m_rows.size(); ++i) {
    newIndex[i] = static_cast<long>(kept);
    if (!gone[i]) m_rows[kept++] = m_rows[i];
  }
  m_rows.resize(kept);

  std::vector<bool> stays(kept);
  size_t staying = 0;
  for (long row : selected)
    if (!gone[static_cast<size_t>(row)]) {
      stays[static_cast<size_t>(newIndex[static_cast<size_t>(row)])] = true;
      ++staying;
    }
  SetItemCount(static_cast<long>(kept));
  // The rows keep their selection, which moved with them: no change to tell of. Each row whose
  // state differs from the rest's is set on its own, in rising order (each then goes at the end
  // of the toolkit's array of them): the fewer of the selected and the unselected rows.
  wxEventBlocker quiet(this, wxEVT_LIST_ITEM_SELECTED);
  quiet.Block(wxEVT_LIST_ITEM_DESELECTED);
  const bool most = staying > kept / 2;
  if (most) SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  for (size_t i = 0; i < kept; ++i)
    if (stays[i] != most) SetItemState(static_cast<long>(i), most ? 0 : wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
  if (current >= 0 && kept > 0)
    SetItemState(std::min(newIndex[static_cast<size_t>(current)], static_cast<long>(kept) - 1), wxLIST_STATE_FOCUSED,
                 wxLIST_STATE_FOCUSED);
  Refresh();
}

void CTargetListCtrl::OnRowDeleted(wxListEvent& event) {
  event.Skip();
  const long row = event.GetIndex();
  if (event.GetEventObject() == this && row >= 0 && static_cast<size_t>(row) < m_rows.size())
    m_rows.erase(m_rows.begin() + row);
}

void CTargetListCtrl::OnAllRowsDeleted(wxListEvent& event) {
  event.Skip();
  if (event.GetEventObject() == this) m_rows.clear();
}

bool CTargetListCtrl::HasFocusWithin() const {
  const wxWindow* focus = FindFocus();
  return focus && (focus == this || focus->GetParent() == this);
}

// ---------------------------------------------------------------- text and clipboard

bool CTargetListCtrl::WriteContentsAsText(CFile* file) {
  static const char sTabDelim[] = "\t";
  static const char sRowDelim[] = "\r\n";
  const int nCols = GetColumnCount();
  const long nRows = GetItemCount() + 1;
  for (long i = 0; i < nRows; ++i) {
    for (int j = 0; j < nCols; ++j) {
      std::string cell;
      if (i == 0) {
        wxString title;
        if (!ReadColumnTitle(j, title)) continue;  // an unreadable title: not even its tab
        cell = ToSystemText(title);
      } else if (const CTargetObj* target = GetTarget(i - 1)) {
        // The text the row shows, taken from its target: a text that is UTF-8 already is
        // written as it is, without a trip through the toolkit's string.
        const std::string& text = CellText(*target, j);
        cell = IsValidUtf8(text) ? text : ToSystemText(FromSystemText(text));
      }
      file->Write(cell.data(), static_cast<uint32_t>(cell.size()));
      file->Write(sTabDelim, 1);
    }
    file->Write(sRowDelim, 2);
  }
  file->Write("", 1);
  return true;
}

void CTargetListCtrl::OnCopyToClipboard(wxCommandEvent&) {
  GuardHandler([this] {
    CMemFile clipb(4096);
    WriteContentsAsText(&clipb);
    std::string text(reinterpret_cast<const char*>(clipb.GetBufferPtr()), clipb.GetLength());
    // X11 text carries no terminator.
    if (!text.empty() && text.back() == '\0') text.pop_back();
    wxClipboardLocker locker;
    if (!locker) return;
    const wxString copied = FromSystemText(text);
    if (wxTheClipboard->SetData(new wxTextDataObject(copied))) NoteListTextOnClipboard(copied);
  });
}

void CTargetListCtrl::OnUpdateCopyToClipboard(wxUpdateUIEvent& event) { event.Enable(GetItemCount() > 0); }

// ---------------------------------------------------------------- popup and drops

void CTargetListCtrl::OnContextMenu(wxContextMenuEvent& event) { RequestContextMenu(event.GetPosition()); }

// A right click on a row brings two requests, so the popup opens once the click has been
// handled, for all requests of that click.
void CTargetListCtrl::RequestContextMenu(const wxPoint& screen) {
  if (m_menuPending) return;
  m_menuPending = true;
  CallAfter([this, screen] {
    m_menuPending = false;
    ShowContextMenu(screen);
  });
}

void CTargetListCtrl::ShowContextMenu(const wxPoint& screen) {
  std::unique_ptr<wxMenu> menu(BuildResourcePopup(IDR_TARGET_LIST_MENU, 0, nullptr, {}, GetSourcedCommandBitmap));
  if (!menu) return;
  // The keyboard's request carries no point: the menu opens where the pointer is.
  PopupMenu(menu.get(), screen == wxDefaultPosition ? screen : ScreenToClient(screen));
}

void CTargetListCtrl::FilesDropped(const std::vector<std::string>& paths) {
  CFilesDroppedEvent event(EVT_FILES_DROPPED, GetId(), FilterDroppedFiles(paths));
  event.SetEventObject(this);
  if (wxWindow* parent = GetParent()) parent->ProcessWindowEvent(event);
}
