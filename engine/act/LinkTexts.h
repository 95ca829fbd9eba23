#pragma once

#include "CLinkReplacer.h"
#include "CString.h"

// The texts of replacing copies by hard links, exactly as the user sees them.
namespace linktexts {

inline constexpr const char* kCommand = "選択したファイルをハードリンクに置き換える";
inline constexpr const char* kCaption = "ハードリンクに置き換え";
// Files, then the space they take now (as the window writes sizes).
inline constexpr const char* kConfirm = "%d 個のファイルをハードリンクに置き換えます（%s 削減）。よろしいですか？";
inline constexpr const char* kReplacedCount = "%d 個のファイルをハードリンクに置き換えました。";
inline constexpr const char* kRefusedCount = "%d 個のファイルはそのままにしました。";

// Why a copy was left as it is; %s is the file that stays.
inline constexpr const char* kAlreadyLinked = "すでに残すファイル %s と同じファイルです";
inline constexpr const char* kChanged = "検出した後に変更されたか、別のファイルに置き換えられています";
inline constexpr const char* kDiffersFromKept = "残すファイル %s と内容が一致しません";
inline constexpr const char* kKeptChanged = "残すファイル %s が、検出した後に変更されたか、なくなっています";
inline constexpr const char* kOtherMount = "残すファイル %s と別のマウントにあるため、ハードリンクにできません";
inline constexpr const char* kOtherOwner = "残すファイル %s と所有者またはグループが異なります";
inline constexpr const char* kOtherMode = "残すファイル %s とアクセス権が異なります";
inline constexpr const char* kNoHardLinks = "このファイルシステムはハードリンクに対応していません";
inline constexpr const char* kTooManyLinks = "残すファイル %s のハードリンクの数が上限に達しています";
inline constexpr const char* kNotPermitted =
    "システムがハードリンクの作成を許可しません（protected_hardlinks など）";
inline constexpr const char* kReadOnly = "フォルダが読み取り専用のため、書き込めません";

} // namespace linktexts

// Why the copy was left as it is, naming strKept, the file that stays;
// empty for a copy that was replaced.
CString NotLinkedReason(const LinkedFile& file, const CString& strKept);
