/*
 * Maps error numbers to Japanese wording through a fixed table. UseJapaneseErrorTexts passes the
 * lookup function to SetErrorTextSource, so it has to run before the first error text that should
 * come from here.
 */
#include "JapaneseErrorTexts.h"

#include "ErrorText.h"

#include <cerrno>

namespace {

struct ErrorWords
{
    int nError;
    const char* pszText;
};

// Holds errno values and the program's own kErrorChangedSinceListed in one number space. The
// search takes the first match, so a second row with the same number would never be reached. On
// Linux EAGAIN also covers EWOULDBLOCK, and EOPNOTSUPP covers ENOTSUP, which is why neither alias
// needs a row.
constexpr ErrorWords kErrorWords[] = {
    {kErrorChangedSinceListed, "一覧にした後で変更されたため、比較していません"},
    {EACCES, "アクセスが許可されていません"},
    {EPERM, "この操作は許可されていません"},
    {ENOENT, "ファイルまたはフォルダがありません"},
    {ENOTDIR, "パスの途中にフォルダではないものがあります"},
    {EISDIR, "フォルダです"},
    {ELOOP, "シンボリックリンクが多すぎるか、リンクをたどれません"},
    {ENAMETOOLONG, "名前が長すぎます"},
    {EROFS, "読み取り専用のファイルシステムです"},
    {ENOSPC, "ディスクの空き容量が足りません"},
    {EDQUOT, "ディスク使用量の割り当てを超えています"},
    {EIO, "入出力エラーが発生しました"},
    {EMFILE, "このプログラムが開いているファイルが多すぎます"},
    {ENFILE, "システム全体で開いているファイルが多すぎます"},
    {ENOMEM, "メモリが足りません"},
    {EXDEV, "別のファイルシステムへは移動できません"},
    {EBUSY, "使用中です"},
    {ETXTBSY, "実行中のプログラムのファイルです"},
    {EEXIST, "同じ名前のものがすでにあります"},
    {ENOTEMPTY, "フォルダが空ではありません"},
    {ESTALE, "ネットワークファイルの参照が古くなっています"},
    {ETIMEDOUT, "時間内に応答がありませんでした"},
    {ENODEV, "デバイスがありません"},
    {ENXIO, "デバイスまたはアドレスがありません"},
    {EFBIG, "ファイルが大きすぎます"},
    {EINVAL, "引数が正しくありません"},
    {EAGAIN, "一時的に使用できません。後でもう一度お試しください"},
    {EINTR, "処理が中断されました"},
    {EOVERFLOW, "値が大きすぎて扱えません"},
    {EBADF, "ファイル記述子が正しくありません"},
    {EFAULT, "アドレスが正しくありません"},
    {EOPNOTSUPP, "この操作はサポートされていません"},
    {ENOTCONN, "接続されていません"},
    {ENOSYS, "この機能はサポートされていません"},
    {ECONNABORTED, "接続が中断されました"},
    {EHOSTDOWN, "ホストが停止しています"},
    {ENOLINK, "リンクが切断されています"},
};

} // namespace

CString JapaneseErrorText(int nError)
{
    for (const ErrorWords& words : kErrorWords)
        if (words.nError == nError)
            return CString(words.pszText);
    return CString();
}

void UseJapaneseErrorTexts()
{
    SetErrorTextSource(&JapaneseErrorText);
}
