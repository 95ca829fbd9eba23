#pragma once

// The windows' own texts, exactly as the user sees them.
namespace apptexts {

inline constexpr const char* kPickFolderTitle = "フォルダを選択して下さい";

inline constexpr const char* kTooManyDropped =
    "２つ以上のファイルがドロップされました。\n\n一度に検査できるのは１フォルダのみです。";
inline constexpr const char* kTooManyDroppedCaption = "検索フォルダのドロップ";

inline constexpr const char* kNothingToRemove =
    "上のリストから、削除したいアイテムを選択してからクリックしてください。";
inline constexpr const char* kNothingToRemoveCaption = "アイテムの削除";

inline constexpr const char* kDetailCaption = "重複ファイルの確認（重複ファイル数 %d, サイズ %llu バイト）";
// What a screen reader names the controls by. The two folders' pickers and
// switches show the same texts, so their names say which folder they serve.
inline constexpr const char* kFolder1FieldName = "フォルダ１のパス";
inline constexpr const char* kFolder2FieldName = "フォルダ２のパス";
inline constexpr const char* kPickFolder1Name = "フォルダ１を参照";
inline constexpr const char* kPickFolder2Name = "フォルダ２を参照";
inline constexpr const char* kIncludeSubfolders1Name = "フォルダ１のサブフォルダを含める";
inline constexpr const char* kIncludeSubfolders2Name = "フォルダ２のサブフォルダを含める";
inline constexpr const char* kResultListName = "検索結果";
inline constexpr const char* kResultMenuName = "検索結果のメニュー";
inline constexpr const char* kDetailMenuName = "ファイル一覧のメニュー";
inline constexpr const char* kDetailListName = "重複ファイル";
inline constexpr const char* kOnlyIn2ListName = "フォルダ２だけのファイル";
// A message box's parts: its icon, by what it means, and its buttons' row.
inline constexpr const char* kMessageIconInformation = "情報";
inline constexpr const char* kMessageIconWarning = "警告";
inline constexpr const char* kMessageIconError = "エラー";
inline constexpr const char* kMessageButtonsName = "ボタン";

// The filters: what a run leaves out.
inline constexpr const char* kUnitBytes = "バイト";
inline constexpr const char* kMinSizeName = "最小サイズ";
inline constexpr const char* kMinSizeUnitName = "最小サイズの単位";
inline constexpr const char* kExcludeName = "除外するフォルダ・ファイル";
inline constexpr const char* kSummaryName = "結果の集計";
inline constexpr const char* kMinSizeTip = "これより小さいファイルは調べません。空欄は 1 バイトです。";
inline constexpr const char* kExcludeTip =
    "名前がパターンに合うフォルダ・ファイルを除外します。「;」で区切って複数指定できます。\n"
    "例：node_modules; .git; *.tmp; photos/cache\n"
    "「/」を含むパターンは、指定したフォルダからのパスに合わせます。「/」で終わるパターンはフォルダだけに合います。";
inline constexpr const char* kMinSizeRefused = "最小サイズには 0 以上の整数を入力してください。";
inline constexpr const char* kMinSizeRefusedCaption = "最小サイズ";
inline constexpr const char* kPatternRefused = "除外するパターン「%1」は使えません：%2";
inline constexpr const char* kPatternRefusedCaption = "除外するフォルダ・ファイル";
inline constexpr const char* kPatternEmpty = "パターンが空です。";
inline constexpr const char* kPatternEmptyFolderName = "「/」と「/」の間にフォルダ名がありません。";
inline constexpr const char* kPatternNul = "NUL 文字は使えません。";
inline constexpr const char* kPatternUnclosedBracket = "「[」に対応する「]」がありません。";
inline constexpr const char* kPatternTrailingEscape = "末尾の「\\」の後に文字がありません。";
// Under the list, after a run.
inline constexpr const char* kResultSummary = "%1 グループ　%2 ファイル　削減できる容量 %3";
inline constexpr const char* kResultSummaryExcluded = "　除外 %1";
// While copies are chosen: how many, and the room they take.
inline constexpr const char* kResultSummaryChosen = "　選択 %1 ファイル（%2）";

// The result list's columns, and sorting by them from the keyboard.
inline constexpr const char* kColumnLine = "結果";
inline constexpr const char* kColumnFileSize = "サイズ";
inline constexpr const char* kColumnCopiesBytes = "削減できる容量";
inline constexpr const char* kColumnChosen = "選択";
// A column's tip: what it shows, then the key that sorts by it.
inline constexpr const char* kColumnTip = "%1（並べ替え：クリック、または一覧で %2）";
inline constexpr const char* kColumnLineTip = "もとの順";
inline constexpr const char* kColumnFileSizeTip = "１ファイルのサイズ";
inline constexpr const char* kColumnCopiesBytesTip = "１つを残して移動すると空く容量（サイズ ×（ファイル数 − 1））";
inline constexpr const char* kColumnChosenTip = "ゴミ箱へ移動するものとして選択したファイルの数";
inline constexpr const char* kSortByLine = "もとの順";
inline constexpr const char* kSortByFileSize = "サイズ順";
inline constexpr const char* kSortByCopiesBytes = "削減できる容量順";
inline constexpr const char* kSortByChosen = "選択数順";

// The rules that choose the copies to move in every group.
inline constexpr const char* kAutoSelectName = "コピーの自動選択";
inline constexpr const char* kAutoSelectMenuName = "自動選択のメニュー";
inline constexpr const char* kRuleKeepFirst = "各グループで最初のファイルを残す";
inline constexpr const char* kRuleKeepOldest = "各グループで最も古いファイルを残す";
inline constexpr const char* kRuleKeepNewest = "各グループで最も新しいファイルを残す";
inline constexpr const char* kRuleKeepShortestPath = "各グループでパスが最も短いファイルを残す";
inline constexpr const char* kRuleFolder2Copies = "フォルダ２のコピーをすべて選択";
inline constexpr const char* kRuleUnderFolder = "指定したフォルダ内のファイルを選択...";
inline constexpr const char* kRuleClear = "選択を解除";
inline constexpr const char* kPickRuleFolderTitle = "選択するファイルのあるフォルダを選択して下さい";

// Under the status: the folders the results on screen come from.
inline constexpr const char* kResultFolders = "表示中の結果のフォルダ：";
inline constexpr const char* kDetailListHint =
    "ダブルクリックで、そのファイルを開きます。選択して「フォルダを開く」ボタンを押すと、そのファイルがあるフォルダを開きます。";

inline constexpr const char* kNothingToOpen = "リストで選択したアイテムのフォルダを開きます。";
inline constexpr const char* kNothingToOpenCaption = "フォルダを開く";

// The desktop has no program for it, or its program failed: the path, then why.
inline constexpr const char* kCannotOpenFile =
    "ファイルを開けませんでした。\n%1\n\nこのファイルを開くプログラムが見つからないか、起動に失敗しました。";
inline constexpr const char* kCannotOpenFileCaption = "ファイルを開く";
inline constexpr const char* kCannotOpenFolder =
    "フォルダを開けませんでした。\n%1\n\nフォルダを開くプログラムが見つからないか、起動に失敗しました。";
inline constexpr const char* kCannotOpenFolderCaption = "フォルダを開く";

inline constexpr const char* kAlreadyRunning =
    "処理中の場合は、実行停止イベントを発行できます。\n停止させるには、「ＯＫ」を選択してください。";
inline constexpr const char* kAlreadyRunningCaption = "すでに起動中されています";

// Opening the line of the files only in folder 2 when the list was withheld.
inline constexpr const char* kOnlyIn2WithheldReason =
    "フォルダ１の次のフォルダを調べられなかったため、フォルダ２のファイルがフォルダ１にないことを確認できません。\n%1\n\n"
    "このフォルダに同じ内容のファイルがあるかもしれないので、一覧は表示しません。";

// After a run that could not look at every entry: how many, then the first
// ones, one "path: reason" a line, and how many more there were.
inline constexpr const char* kSkippedEntries = "調べられなかった項目が %1 件あります。\n\n%2";
inline constexpr const char* kSkippedEntriesMore = "\nほか %1 件";
inline constexpr const char* kSkippedEntriesCaption = "調べられなかった項目";

// Moving chosen copies of a group to the trash.
inline constexpr const char* kMoveToTrashCaption = "ゴミ箱へ移動";
inline constexpr const char* kMoveNothingSelected = "ゴミ箱へ移動するファイルを、リストで選択してください。";
inline constexpr const char* kMoveEveryMember =
    "すべてのファイルを移動することはできません。\n少なくとも１つは残してください。";
// The count, then the first files chosen, one a line, and how many more.
inline constexpr const char* kMoveConfirm = "%d 個のファイルをゴミ箱へ移動します。よろしいですか？";
inline constexpr const char* kMoveConfirmMore = "ほか %1 個";
// After a move that left some files where they were: how many, then one
// "path: reason" a line.
inline constexpr const char* kMoveNotMoved = "%1 個のファイルは移動しませんでした。\n\n%2";
inline constexpr const char* kMoveChanged = "検出した後に変更されたか、なくなっています";
inline constexpr const char* kMoveDiffersFromKept = "残すファイル %1 と内容が一致しません";
inline constexpr const char* kMoveSameAsKept = "残すファイル %1 と同じファイルです";
inline constexpr const char* kMoveKeptChanged = "残すファイル %1 が、検出した後に変更されたか、なくなっています";
inline constexpr const char* kMoveFailed = "ゴミ箱 %1 へ移動できません";
// After the list, when the move takes every folder-1 member of a two-folder group.
inline constexpr const char* kMoveLeavesFolder1Empty =
    "フォルダ１には、この内容のファイルが１つも残りません。"
    "フォルダ２のファイルは「フォルダ２だけのファイル」に移ります。";
// After the reason of a file no longer known to be a copy.
inline constexpr const char* kMoveTakenOutOfGroup = "（グループから外しました）";

// Moving every chosen copy of every group.
inline constexpr const char* kMoveChosen = "選択したファイルをゴミ箱へ移動";
// The count and the total size, then the first files, one a line, and how many more.
inline constexpr const char* kMoveChosenConfirm = "%1 個のファイル（%2）をゴミ箱へ移動します。よろしいですか？";
// After the list, when some groups of a two-folder run keep no member in folder 1.
inline constexpr const char* kMoveChosenLeavesFolder1Empty =
    "%1 グループでは、フォルダ１にその内容のファイルが１つも残りません。"
    "それらのフォルダ２のファイルは「フォルダ２だけのファイル」に移ります。";
// The progress dialog: files and bytes done of all.
inline constexpr const char* kMoveChosenProgress = "ゴミ箱へ移動しています...\n%1 / %2 ファイル（%3 / %4）";
inline constexpr const char* kMoveChosenStopping = "中止しています...";
inline constexpr const char* kMoveChosenCancel = "中止";
inline constexpr const char* kMoveChosenProgressName = "ゴミ箱への移動の進み具合";
// After a move that was stopped: how many went to the trash, how many were left to go.
inline constexpr const char* kMoveChosenStopped =
    "中止しました。%1 個のファイルをゴミ箱へ移動しました。残りの %2 個は移動していません。";
inline constexpr const char* kMoveNoThread = "ゴミ箱へ移動する処理を開始できませんでした。ファイルは移動していません。";
// Closing the window while a move goes.
inline constexpr const char* kCloseWhileMoving =
    "ゴミ箱へ移動中です。中止して終了しますか？\n移動を終えたファイルはゴミ箱に残ります。";

// Saving the last run's groups.
inline constexpr const char* kSaveResults = "結果を保存...";
inline constexpr const char* kSaveResultsCaption = "結果を保存";
inline constexpr const char* kSaveResultsFilter = "テキスト (*.txt);;JSON (*.json)";
inline constexpr const char* kSaveResultsName = "pairwick.txt";
inline constexpr const char* kSaveOnlyIn2Name = "pairwick-only-in-2.txt";
inline constexpr const char* kNothingToSave = "保存する結果がありません。\n先に検出してください。";
inline constexpr const char* kSaveWhileRunning = "検出中は保存できません。\n検出が終わってから保存してください。";
// The file, then why.
inline constexpr const char* kSaveFailed = "結果を保存できませんでした。\n%1\n\n%2";

// No folder of the user's own could be had for the cancel signal: a second
// start cannot stop this window's runs.
inline constexpr const char* kNoCancelEvent =
    "キャッシュフォルダが他のユーザーも書き込める場所にあるため、中止イベントを用意できませんでした。\n"
    "このウィンドウの調査は、もう一度起動して中止することができません。";
inline constexpr const char* kNoCancelEventCaption = "中止イベント";

// Closing the window while a run goes.
inline constexpr const char* kCloseWhileRunning = "調査中です。中止して終了しますか？";
inline constexpr const char* kCloseWhileRunningCaption = "Pairwick";

// Something went wrong that the run had no answer for: then what it said.
inline constexpr const char* kUnexpectedError = "予期しないエラーのため、調査を中止しました。\n%1";
inline constexpr const char* kUnexpectedErrorCaption = "調査中止";

} // namespace apptexts
