/*
 * Builds a folder chain far longer than PATH_MAX and puts equal files at its bottom, middle and
 * top, returning which paths belong together.
 */
#include "DeepTree.h"

namespace {

// 255 bytes: Japanese text (three bytes a character), then the tag.
std::string LongName(const char* pszTag)
{
    const std::string strTag(pszTag);
    std::string strName;
    // With a three-byte tag the loop stops at 252 bytes, 84 characters, so the name ends at
    // exactly 255.
    while (strName.size() + 3 + strTag.size() <= 255)
        strName += "深";
    return strName + strTag;
}

} // namespace

DeepTree MakeDeepTree(CTempTree& tree)
{
    const std::string strNameA = LongName("甲");
    const std::string strNameB = LongName("乙");
    DeepTree deep;
    deep.strDeep = "top";
    for (int i = 0; i < 40; ++i)
        deep.strDeep += "/" + strNameA;
    // Cuts after 20 levels: "top" plus 20 times 256 bytes is 5123, so no name is split.
    const std::string strMiddle = deep.strDeep.substr(0, 4 + 20 * 256 - 1);
    tree.WriteFile(deep.strDeep + "/" + strNameA, "deep copy");
    tree.WriteFile(deep.strDeep + "/" + strNameB, "deep copy");
    tree.WriteFile("top/" + strNameB, "deep copy");
    tree.WriteFile(strMiddle + "/" + strNameB, "other pair");
    tree.WriteFile("top/other", "other pair");
    deep.groups = {
        {deep.strDeep + "/" + strNameA, deep.strDeep + "/" + strNameB, "top/" + strNameB},
        {strMiddle + "/" + strNameB, "top/other"},
    };
    return deep;
}
