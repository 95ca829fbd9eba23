#pragma once

// The run's own texts, exactly as the user sees them.
namespace texts {

inline constexpr const char* kFolderLine = "<%s> directory";
inline constexpr const char* kFileLine = "%s : %llu バイト";
inline constexpr const char* kGroupLine = "重複ファイル数 %d：%s";
// Before a member's path in the detail window of a two-folder group.
inline constexpr const char* kSide1Prefix = "１：";
inline constexpr const char* kSide2Prefix = "２：";

inline constexpr const char* kStatusSearching = "検索中 %d ファイル";
inline constexpr const char* kStatusRemaining = "調査 残り %d ファイル";
// A long comparison: the records left, and how far the reading of the
// size class in hand has come, by bytes.
inline constexpr const char* kStatusRemainingPercent = "調査 残り %d ファイル（%d%%）";
inline constexpr const char* kStatusCompleted = "調査完了";
inline constexpr const char* kStatusStopped = "調査中止";

inline constexpr const char* kCancelDetected = "中止イベントを検出しました。";
inline constexpr const char* kCancelCaption = "中止イベント";

inline constexpr const char* kFolder1Missing = "フォルダ１を指定してください。";
inline constexpr const char* kFolder1MissingCaption = "フォルダ１の指定がありません";
inline constexpr const char* kFolder1NotFound = "フォルダ１に正しいパスを指定してください。";
inline constexpr const char* kFolder1NotFoundCaption = "フォルダ１が存在しません";
inline constexpr const char* kFolder1NotFolder = "フォルダ１にはフォルダを指定してください。";
inline constexpr const char* kFolder1NotFolderCaption = "フォルダ１がフォルダではありません";

inline constexpr const char* kFolder2NotFound = "フォルダ２に正しいパスを指定してください。";
inline constexpr const char* kFolder2NotFoundCaption = "フォルダ２が存在しません";
inline constexpr const char* kFolder2NotFolder = "フォルダ２にはフォルダを指定してください。";
inline constexpr const char* kFolder2NotFolderCaption = "フォルダ２がフォルダではありません";
inline constexpr const char* kSameFolders = "フォルダ１とフォルダ２が同じフォルダです。";
inline constexpr const char* kSameFoldersCaption = "フォルダ２の指定";

// The result line of a two-folder run that lists the files of folder 2
// with no copy in folder 1, and the caption of its detail window.
inline constexpr const char* kOnlyIn2Line = "フォルダ２だけのファイル %d 件";
inline constexpr const char* kOnlyIn2Caption = "フォルダ２だけのファイル（%d 件）";
// The same line when a folder of folder 1 could not be listed, so no file
// of folder 2 can be shown to have no copy.
inline constexpr const char* kOnlyIn2Withheld = "フォルダ２だけのファイル（確認できません）";

// A read that fails part-way through a comparison: file, then the system's reason.
inline constexpr const char* kReadError = "ファイルを読み取れませんでした。\n%s\n%s";
inline constexpr const char* kReadErrorCaption = "読み取りエラー";

// A run that had to stop for want of memory or of file descriptors.
inline constexpr const char* kOutOfMemory =
    "メモリが足りなくなったため、調査を中止しました。\n一覧は途中までのものです。";
inline constexpr const char* kOutOfMemoryCaption = "メモリ不足";
inline constexpr const char* kOutOfFileHandles =
    "同時に開けるファイルの数が足りなくなったため、調査を中止しました。\n一覧は途中までのものです。";
inline constexpr const char* kOutOfFileHandlesCaption = "ファイルを開けません";

} // namespace texts
