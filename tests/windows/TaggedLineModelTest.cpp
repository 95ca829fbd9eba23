#include "CTaggedLineModel.h"
#include "QtPrinting.h"

#include <QAbstractItemModelTester>
#include <QItemSelectionModel>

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

} // namespace
