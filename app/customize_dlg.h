// The Customize dialog over the command bars: the commands page (what the "Standard" toolbar
// carries), the options page and the keyboard page. It works on a copy of the bars' state, which
// it hands to its change handler after every change, so that the bars show it at once.
#pragma once

#include <functional>
#include <utility>

#include <wx/dialog.h>

#include "settings/command_bars.h"

class wxCheckBox;
class wxChoice;
class wxListBox;
class wxNotebook;
class wxStaticText;
class wxTextCtrl;

class CCustomizeDlg : public wxDialog {
 public:
  CCustomizeDlg(wxWindow* parent, const CommandBarsState& state);

  const CommandBarsState& GetState() const { return m_state; }
  void SetChangeHandler(std::function<void(const CommandBarsState&)> handler) { m_onChange = std::move(handler); }
  wxNotebook* GetBook() const { return m_book; }

  // The categories of the commands page: the menus of the document menu, then all commands, the
  // built-in menus and the new menu.
  static std::vector<wxString> CommandCategories();
  // The entries of one category: commands, or menu buttons (kMenuButtonBase + n).
  static std::vector<int> CategoryEntries(std::size_t category);

  // Page actions, also used by the buttons.
  void AddToToolbar(int entry, int beforeIndex = -1);
  void RemoveFromToolbar(int index);
  void ResetToolbar();
  void AssignKey(int command, const std::string& key);
  void RemoveKey(int command, const std::string& key);
  void ResetKeys();

 private:
  wxWindow* MakeCommandsPage();
  wxWindow* MakeOptionsPage();
  wxWindow* MakeKeyboardPage();
  void FillCommandList();
  void FillToolbarList();
  void FillKeyCommands();
  void FillCurrentKeys();
  int SelectedKeyCommand() const;
  void Changed();

  CommandBarsState m_state;
  std::function<void(const CommandBarsState&)> m_onChange;
  wxNotebook* m_book = nullptr;
  wxListBox* m_categories = nullptr;
  wxListBox* m_commands = nullptr;
  wxListBox* m_toolbarButtons = nullptr;
  std::vector<int> m_commandIds;
  wxChoice* m_keyCategory = nullptr;
  wxListBox* m_keyCommands = nullptr;
  std::vector<int> m_keyCommandIds;
  wxListBox* m_currentKeys = nullptr;
  wxTextCtrl* m_newKey = nullptr;
  wxStaticText* m_description = nullptr;
};
