#pragma once
// The text data files of the program folder: the shared settings file and the
// shared canned-phrase files of both rooms.
#include <string>
#include <vector>

namespace assetgen {

// Lines of "suiban.ini": the club server on loopback and maximised windows.
std::vector<std::string> settingsLines();

// Lines of "igoteikei.txt" / "shougiteikei.txt": headings unindented, phrases
// after one tab.
std::vector<std::string> goPhraseLines();
std::vector<std::string> shogiPhraseLines();

}  // namespace assetgen
