// File, path, note-name and message helpers shared by every part of voxbank.
// Paths are split on both '/' and '\'; folders carry a trailing '/'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Application path, folder (with trailing '/') and base name for captions.
std::string GetModulePath();
std::string GetModuleFolder();
std::string GetModuleBaseName();

// The parts of a path around its last separator. A path without one is a
// file name with an empty folder.
std::string FileNameOf(const std::string& path);  // after the separator
std::string FileTitleOf(const std::string& path); // that name without its extension (from its last dot on)
std::string FolderOf(const std::string& path);    // up to and including the separator

// Full paths of the files of folder with the extension ext; hidden files and
// sub-folders are left out.
void FindFilesByExt(const char* folder, const char* ext, std::vector<std::string>& out);

void SplitByComma(const char* text, std::vector<std::string>& out);
// The same fields as views of text, for callers that only read them.
void SplitByComma(std::string_view text, std::vector<std::string_view>& out);
int IsIntegerString(const char* text);
uint32_t StrToUInt(const char* text);
int NoteNameToNumber(const char* name);
std::string NoteNumberToName(uint8_t note);

// Today's local date as MM-DD-YYYY; also hands out the three parts.
std::string GetDateString(std::string& month, std::string& day, std::string& year);

// Removes a folder with everything in it. Refuses an empty path, the
// filesystem root and the application folder itself.
int DeleteFolder(std::string folder);

// A message box with the application's base name as caption.
void ShowMessage(const std::string& text, unsigned int type);
// An error box, or an information box, with text; both return 0, the
// result of a failed step.
int ReportError(const std::string& text);
int ReportNotice(const std::string& text);
// An error box under a caption of its own; returns 0 as well.
int ReportErrorCaptioned(const std::string& caption, const std::string& text);
// The plain application box (no icon) that a few follow-up messages use.
void ShowAppMessage(const std::string& text);

// Small string helpers.
bool EqualsNoCase(const std::string& a, const std::string& b);
std::string ToLower(std::string text);
std::string Trim(const std::string& text, const char* blanks = " \t\r\n");
size_t LastSeparator(const std::string& path); // npos when none
bool HasSeparator(const std::string& name);
