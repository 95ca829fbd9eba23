#include "CTaggedLineModel.h"
#include "QtPrinting.h"

#include <QAbstractItemModelTester>
#include <QCollator>
#include <QItemSelectionModel>
#include <QLocale>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

struct Line
{
    QString strText;
    uint32_t nTag;
    bool operator==(const Line&) const = default;
};

std::vector<Line> Shown(const CTaggedLineModel& model)
{
    std::vector<Line> lines;
    for (int nRow = 0; nRow < model.rowCount(); ++nRow)
        lines.push_back({model.TextAt(nRow), model.TagAt(nRow)});
    return lines;
}

void AddAll(CTaggedLineModel& model, const std::vector<Line>& lines)
{
    for (const Line& line : lines)
        model.Add(line.strText, line.nTag);
}

// The tester checks every insertion and removal the views are told about
// against what the model then shows.
class TaggedLineModelTest : public ::testing::Test
{
protected:
    CTaggedLineModel m_model;
    QAbstractItemModelTester m_tester{&m_model, QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(TaggedLineModelTest, KeepsLinesSortedIgnoringCaseWithTheirTagsAcrossBatches)
{
    AddAll(m_model, {{"delta", 4}, {"Bravo", 2}, {"echo", 5}});
    EXPECT_TRUE(Shown(m_model).empty());
    m_model.Flush();
    AddAll(m_model, {{"alpha", 1}, {"Charlie", 3}, {"foxtrot", 6}, {"BRAVO", 7}});
    m_model.Flush();
    AddAll(m_model, {{"bravo", 8}, {"Alpha", 9}});
    m_model.Flush();

    // Lines equal but for case keep the order they came in.
    const std::vector<Line> expected = {{"alpha", 1},   {"Alpha", 9}, {"Bravo", 2}, {"BRAVO", 7}, {"bravo", 8},
                                        {"Charlie", 3}, {"delta", 4}, {"echo", 5},  {"foxtrot", 6}};
    EXPECT_EQ(Shown(m_model), expected);
}

// Batches small and large merged into a list that already holds many lines
// equal to theirs: each must land after its equals, in arrival order.
TEST_F(TaggedLineModelTest, BatchesOfEverySizeLandAfterTheirEquals)
{
    std::mt19937 random(7);
    const QString spellings[] = {QStringLiteral("line"), QStringLiteral("Line"), QStringLiteral("LINE")};
    std::vector<std::pair<int, Line>> all; // (number, line) in arrival order
    uint32_t nTag = 0;
    for (const int nBatch : {1, 2, 700, 3, 2500, 1, 40, 1200}) {
        for (int i = 0; i < nBatch; ++i) {
            const int nNumber = static_cast<int>(random() % 300);
            Line line{QStringLiteral("%1 %2").arg(spellings[random() % 3]).arg(nNumber, 4, 10, QLatin1Char('0')), ++nTag};
            m_model.Add(line.strText, line.nTag);
            all.push_back({nNumber, line});
        }
        m_model.Flush();
    }

    std::stable_sort(all.begin(), all.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<Line> expected;
    for (const auto& [nNumber, line] : all)
        expected.push_back(line);
    EXPECT_EQ(Shown(m_model), expected);
}

// Texts are packed into shared blocks: lines spread over many of them, and
// one longer than a block, must all read back whole.
TEST_F(TaggedLineModelTest, TextsReadBackWholeAcrossStorageBlocks)
{
    std::vector<Line> expected;
    for (int i = 0; i < 600; ++i)
        expected.push_back({QStringLiteral("%1 %2").arg(i, 4, 10, QLatin1Char('0')).arg(QString(500, QChar(0x5199))),
                            static_cast<uint32_t>(i)});
    expected.push_back({QStringLiteral("9999 ") + QString(200000, QLatin1Char('x')), 600});
    AddAll(m_model, expected);
    m_model.Flush();

    EXPECT_EQ(Shown(m_model), expected);
}

TEST_F(TaggedLineModelTest, SelectionStaysOnItsLineWhenABatchSortsAroundIt)
{
    QItemSelectionModel selection(&m_model);
    AddAll(m_model, {{"m", 1}, {"p", 2}});
    m_model.Flush();
    selection.setCurrentIndex(m_model.index(1, 0), QItemSelectionModel::ClearAndSelect);

    AddAll(m_model, {{"z", 3}, {"a", 4}, {"n", 5}, {"b", 6}});
    m_model.Flush();

    ASSERT_EQ(selection.selectedIndexes().size(), 1);
    const int nRow = selection.selectedIndexes().first().row();
    EXPECT_EQ(nRow, 4);
    EXPECT_EQ(m_model.TagAt(nRow), 2u);
}

TEST_F(TaggedLineModelTest, RemovingALineLeavesTheOthersWithTheirTags)
{
    AddAll(m_model, {{"c", 30}, {"a", 10}, {"b", 20}});
    m_model.Flush();

    m_model.RemoveLine(1);
    AddAll(m_model, {{"bb", 25}});
    m_model.Flush();

    const std::vector<Line> expected = {{"a", 10}, {"bb", 25}, {"c", 30}};
    EXPECT_EQ(Shown(m_model), expected);
}

TEST_F(TaggedLineModelTest, ClearDropsShownAndWaitingLines)
{
    AddAll(m_model, {{"a", 1}});
    m_model.Flush();
    AddAll(m_model, {{"b", 2}});

    m_model.Clear();
    m_model.Flush();

    EXPECT_EQ(m_model.rowCount(), 0);
}

// Lines keep their texts and tags when the list is emptied and filled
// again: the new lines reuse the storage the old ones left.
TEST_F(TaggedLineModelTest, ClearThenRefillShowsOnlyTheNewLines)
{
    AddAll(m_model, {{"old b", 1}, {"old a", 2}, {"old c", 3}});
    m_model.Flush();
    m_model.RemoveLine(0);
    m_model.Clear();

    AddAll(m_model, {{"new z", 10}, {"New y", 11}});
    m_model.Flush();
    AddAll(m_model, {{"new x", 12}});
    m_model.Flush();
    m_model.RemoveLine(1);

    const std::vector<Line> expected = {{"new x", 12}, {"new z", 10}};
    EXPECT_EQ(Shown(m_model), expected);
}

// Each text's length is stored in front of it in one byte up to 127 bytes,
// more beyond: lengths on both sides of each step, and a text bigger than a
// storage block between small ones, must read back whole.
TEST_F(TaggedLineModelTest, TextsOfEveryLengthReadBackWhole)
{
    std::vector<Line> expected;
    uint32_t nTag = 0;
    for (const int nLength : {0, 1, 126, 127, 128, 129, 16383, 16384, 16385, 300000, 2, 127})
        expected.push_back({QStringLiteral("%1 ").arg(nTag, 2, 10, QLatin1Char('0')) + QString(nLength, QLatin1Char('a')), nTag++});
    // 3 bytes a character in UTF-8: lengths of 3 × 42 and 3 × 43 bytes.
    for (const int nLength : {41, 42, 43})
        expected.push_back({QStringLiteral("%1 ").arg(nTag, 2, 10, QLatin1Char('0')) + QString(nLength, QChar(0x5199)), nTag++});
    AddAll(m_model, expected);
    m_model.Flush();

    EXPECT_EQ(Shown(m_model), expected);
}

// The order of QCollator for the user locale, case ignored (under the C
// locale, the order of the case-folded texts), with equal lines in arrival
// order.
std::vector<Line> SortedAsByQCollator(std::vector<Line> lines)
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    const bool bC = QLocale().language() == QLocale::C;
    std::stable_sort(lines.begin(), lines.end(), [&](const Line& a, const Line& b) {
        return collator.sortKey(bC ? a.strText.toCaseFolded() : a.strText)
                   .compare(collator.sortKey(bC ? b.strText.toCaseFolded() : b.strText)) < 0;
    });
    return lines;
}

class CDefaultLocale
{
public:
    explicit CDefaultLocale(const QLocale& locale) { QLocale::setDefault(locale); }
    ~CDefaultLocale() { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

// A line keeps only the start of its collation key and compares texts when
// those are equal: the order must be the collator's all the same, under
// collations that differ (C, Japanese, English, Swedish, German).
class TaggedLineModelCollationTest : public ::testing::TestWithParam<const char*>
{
protected:
    CDefaultLocale m_locale{QLocale(QString::fromLatin1(GetParam()))};
    CTaggedLineModel m_model;
};

TEST_P(TaggedLineModelCollationTest, OrdersTrickyTextsAsQCollatorInBatches)
{
    const char* const texts[] = {
        "alpha", "Alpha", "ALPHA", "alphabet", "Alpha2", "", " ", "_a", "-a", ".hidden", "~x", "Zebra", "zebra",
        "éclair", "Eclair", "eclair", "Éclair", "Ångström", "angstrom", "Straße", "strasse", "STRASSE", "Kelvin",
        "kelvin", "file10", "file9", "file09", "File1", "ファイル１０", "ファイル10", "あいう", "アイウ", "ｱｲｳ", "がぎ",
        "かき", "カキ", "漢字", "写真", "写真.jpg : 10 バイト", "写真.JPG : 10 バイト", "重複ファイル数 2：a.jpg",
        "重複ファイル数 10：b.jpg", "重複ファイル数 2：A.jpg", "<sub> directory", "😀 smile", "ｚ", "Ｚ",
        // Equal in their first few dozen key bytes, different after.
        "IMG_000123_1 写真.jpg : 10 バイト", "IMG_000123_2 写真.jpg : 10 バイト", "img_000123_1 写真.jpg : 10 バイト",
        "IMG_000123_1 写真.jpg : 9 バイト", "重複ファイル数 2：IMG_000123_1.jpg", "重複ファイル数 2：img_000123_10.jpg",
    };
    std::vector<Line> arrivals;
    std::mt19937 random(11);
    for (int nRound = 0; nRound < 3; ++nRound)
        for (const char* pszText : texts)
            arrivals.push_back({QString::fromUtf8(pszText), 0});
    std::shuffle(arrivals.begin(), arrivals.end(), random);
    for (size_t i = 0; i < arrivals.size(); ++i)
        arrivals[i].nTag = static_cast<uint32_t>(i);

    for (size_t i = 0; i < arrivals.size(); ++i) {
        m_model.Add(arrivals[i].strText, arrivals[i].nTag);
        if (i % 37 == 0 || i % 41 == 0)
            m_model.Flush();
    }
    m_model.Flush();

    EXPECT_EQ(Shown(m_model), SortedAsByQCollator(arrivals));
}

// Texts made of a few pieces, so that many share long beginnings and many
// are equal but for case or width: where a key's start decides and where the
// texts must.
TEST_P(TaggedLineModelCollationTest, OrdersTextsWithLongCommonBeginningsAsQCollator)
{
    const char* const pieces[] = {"IMG_", "img_", "写真", "寫真", "ファイル", "ﾌｧｲﾙ", "ふぁいる", "0", "1", "9", "１", " ", "_",
                                  "a", "A", "é", "E", "ß", "ss", ".jpg", " : ", "バイト"};
    std::mt19937 random(5);
    std::vector<Line> arrivals;
    for (uint32_t nTag = 0; nTag < 3000; ++nTag) {
        QString strText;
        for (unsigned nPiece = 0, nCount = 1 + random() % 12; nPiece < nCount; ++nPiece)
            strText += QString::fromUtf8(pieces[random() % std::size(pieces)]);
        arrivals.push_back({strText, nTag});
        m_model.Add(strText, nTag);
        if (random() % 200 == 0)
            m_model.Flush();
    }
    m_model.Flush();

    EXPECT_EQ(Shown(m_model), SortedAsByQCollator(arrivals));
}

INSTANTIATE_TEST_SUITE_P(Locales, TaggedLineModelCollationTest,
                         ::testing::Values("C", "ja_JP", "en_US", "sv_SE", "de_DE"));

} // namespace

namespace {

// Sorted by a figure, the lines stay lines of the store: one removed goes
// from both orders, one that comes back with a new figure takes its sorted
// place, and the first column gives the own order back with both changes.
TEST_F(TaggedLineModelTest, SortedByAFigureKeepsRemovalsAndNewLinesInBothOrders)
{
    std::vector<uint64_t> sizes = {30, 10, 20, 40};
    m_model.ShowFigures({"line", "size"}, {}, [&sizes](uint32_t nTag) -> std::optional<LineFigures> {
        if (nTag >= sizes.size())
            return std::nullopt;
        return LineFigures{sizes[nTag], 0, 0};
    });
    AddAll(m_model, {{"a", 0}, {"b", 1}, {"c", 2}, {"d", 3}, {"only in 2", 99}});
    m_model.Flush();

    m_model.sort(1, Qt::DescendingOrder);
    EXPECT_EQ(Shown(m_model), (std::vector<Line>{{"d", 3}, {"a", 0}, {"c", 2}, {"b", 1}, {"only in 2", 99}}));
    EXPECT_EQ(m_model.index(4, 1).data().toString(), QString());

    m_model.RemoveLine(1); // "a"
    sizes[1] = 50;         // "b" changed: its line is shown again
    m_model.RemoveLine(2);
    m_model.Add("b", 1);
    m_model.Flush();
    EXPECT_EQ(Shown(m_model), (std::vector<Line>{{"b", 1}, {"d", 3}, {"c", 2}, {"only in 2", 99}}));

    m_model.sort(1, Qt::AscendingOrder);
    EXPECT_EQ(Shown(m_model), (std::vector<Line>{{"c", 2}, {"d", 3}, {"b", 1}, {"only in 2", 99}}));
    m_model.sort(0, Qt::AscendingOrder);
    EXPECT_EQ(Shown(m_model), (std::vector<Line>{{"b", 1}, {"c", 2}, {"d", 3}, {"only in 2", 99}}));
}

} // namespace
