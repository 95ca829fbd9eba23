// pairwick-bench-mustread: reads what any duplicate finder must read in a
// tree, and nothing more: for each file in the manifest, open, large reads
// of the listed number of bytes, close. Its time is a floor for the reading
// part of a search (the walk is measured on its own). With --whole it reads
// every listed file to its end, which is how the benchmark warms the cache.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <limits>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t kReadSize = 1024 * 1024;

struct Item
{
    uint64_t nBytes;
    std::string strPath;
};

enum class Amount { Rule, Tight, Whole };

// Manifest lines: rule bytes TAB tight bytes TAB relative path.
bool LoadManifest(const char* pszManifest, const std::string& strRoot, Amount amount, std::vector<Item>& items)
{
    std::FILE* pIn = std::fopen(pszManifest, "r");
    if (!pIn)
        return false;
    char* pszLine = nullptr;
    size_t nCapacity = 0;
    ssize_t nLength;
    while ((nLength = getline(&pszLine, &nCapacity, pIn)) > 0) {
        if (pszLine[nLength - 1] == '\n')
            pszLine[--nLength] = '\0';
        char* pszRest = nullptr;
        const uint64_t nRule = std::strtoull(pszLine, &pszRest, 10);
        const uint64_t nTight = std::strtoull(pszRest + 1, &pszRest, 10);
        const uint64_t nBytes = amount == Amount::Rule    ? nRule
                                : amount == Amount::Tight ? nTight
                                                          : std::numeric_limits<uint64_t>::max();
        items.push_back({nBytes, strRoot + "/" + (pszRest + 1)});
    }
    std::free(pszLine);
    std::fclose(pIn);
    return true;
}

// Reads the first nBytes of the file; -1 when it cannot be opened or read.
long long ReadPrefix(const Item& item, char* pBuffer)
{
    const int nFd = open(item.strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (nFd < 0)
        return -1;
    uint64_t nDone = 0;
    while (nDone < item.nBytes) {
        const size_t nWant = static_cast<size_t>(std::min<uint64_t>(kReadSize, item.nBytes - nDone));
        const ssize_t nGot = read(nFd, pBuffer, nWant);
        if (nGot < 0 && errno == EINTR)
            continue;
        if (nGot < 0) {
            close(nFd);
            return -1;
        }
        if (nGot == 0)
            break;
        nDone += static_cast<uint64_t>(nGot);
    }
    close(nFd);
    return static_cast<long long>(nDone);
}

} // namespace

int main(int argc, char** argv)
{
    Amount amount = Amount::Rule;
    if (argc == 4 && std::strcmp(argv[1], "--tight") == 0)
        amount = Amount::Tight;
    else if (argc == 4 && std::strcmp(argv[1], "--whole") == 0)
        amount = Amount::Whole;
    else if (argc != 3) {
        std::fprintf(stderr, "Usage: pairwick-bench-mustread [--tight|--whole] ROOT MANIFEST\n");
        return 2;
    }
    std::vector<Item> items;
    if (!LoadManifest(argv[argc - 1], argv[argc - 2], amount, items)) {
        std::fprintf(stderr, "pairwick-bench-mustread: cannot read %s: %s\n", argv[argc - 1], std::strerror(errno));
        return 1;
    }
    std::vector<char> buffer(kReadSize);
    unsigned long long nTotal = 0;
    for (const Item& item : items) {
        const long long nGot = ReadPrefix(item, buffer.data());
        if (nGot < 0) {
            std::fprintf(stderr, "pairwick-bench-mustread: %s: %s\n", item.strPath.c_str(), std::strerror(errno));
            return 1;
        }
        nTotal += static_cast<unsigned long long>(nGot);
    }
    std::printf("%zu files, %llu bytes\n", items.size(), nTotal);
    return 0;
}
