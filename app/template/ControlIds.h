#pragma once

// The ids of the windows' controls, named once for each window. The dialog
// templates (res/dialogs.json) give the controls these numbers; a window
// test holds the two together.

// Main window, template 102.
namespace MainWindowIds {
inline constexpr int kDetect = 1;
inline constexpr int kClose = 2;
inline constexpr int kFolder1 = 1000;
inline constexpr int kFolder2 = 1001;
inline constexpr int kResultList = 1002;
inline constexpr int kPickFolder1 = 1003;
inline constexpr int kPickFolder2 = 1004;
inline constexpr int kIncludeSubfolders = 1006;
inline constexpr int kIncludeSubfolders2 = 1007;
inline constexpr int kStatus = 1008;
inline constexpr int kRemoveLine = 1009;
inline constexpr int kMinSize = 1010;
inline constexpr int kMinSizeUnit = 1011;
inline constexpr int kExclude = 1012;
inline constexpr int kSummary = 1013;
inline constexpr int kMinSizeLabel = 1014;
inline constexpr int kExcludeLabel = 1015;
inline constexpr int kAutoSelect = 1016;
inline constexpr int kMoveChosen = 1017;
} // namespace MainWindowIds

// Group detail window, template 130.
namespace DetailWindowIds {
inline constexpr int kOpenFolder = 1;
inline constexpr int kClose = 2;
inline constexpr int kFileList = 1007;
inline constexpr int kMoveToTrash = 1008;
} // namespace DetailWindowIds
