// The root hints file read whole: the system's own where dns-root-data is
// installed, and the errors that name the file.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "ErrorOf.h"
#include "RootHintsFile.h"
#include "TempFile.h"

namespace quenvar::cli {
namespace {

using quenvar::testing::ErrorOf;
using quenvar::testing::TempFile;

// Reads whole root hints files from disk and checks both the servers they yield and the wording of
// the errors. The installed system file is tried first where there is one, then small temporary
// files written by the tests. Failures arrive as exceptions, whose text must contain the path that
// was read.
TEST(ReadRootHintsFile, TheSystemsFileNamesThirteenServersEachWithAnIPv4AndAnIPv6Address) {
    if (!std::filesystem::exists(DefaultRootHintsPath)) GTEST_SKIP() << "install dns-root-data";
    const std::vector<TRootServer> servers = ReadRootHintsFile(DefaultRootHintsPath);
    // The loop would accept a short list, and servers[0] below needs an element, so a wrong count
    // ends the test here.
    ASSERT_EQ(servers.size(), 13u);
    for (std::size_t i = 0; i < servers.size(); ++i) {
        // Index 0 gives "a" and index 12 gives "m". The names are held without the final dot of
        // the file.
        EXPECT_EQ(servers[i].Name, std::string(1, static_cast<char>('a' + i)) + ".root-servers.net");
        EXPECT_EQ(servers[i].IPv4.size(), 1u) << servers[i].Name;
        EXPECT_EQ(servers[i].IPv6.size(), 1u) << servers[i].Name;
    }
    // The one address that has not changed since the file was first written.
    EXPECT_EQ(servers[0].IPv4, std::vector<std::string>{"198.41.0.4"});
}

TEST(ReadRootHintsFile, HintsOfAFileOfOurOwn) {
    const TempFile file(". 3600 NS ns.root.test.\nns.root.test. 3600 A 127.0.0.2\n");
    // The dot is dropped from the name here too, and the second list, IPv6, stays empty because
    // the file has no AAAA record.
    EXPECT_EQ(ReadRootHintsFile(file.Path()), (std::vector<TRootServer>{{"ns.root.test", {"127.0.0.2"}, {}}}));
}

struct RefusedCase {
    const char* Name;
    std::string Contents;
    std::string Error;  // after "root hints file PATH"
};

TEST(ReadRootHintsFile, TableOfRefusedFiles) {
    // The last row is one byte over the limit, which makes it the smallest file that must be
    // refused for its size.
    const RefusedCase cases[] = {
        {"a fault inside names the file and the line", ". NS a.test.\na.test. A 1.2.3\n",
         ": line 2: \"1.2.3\" is no IPv4 address"},
        {"no hints at all", "; empty\n", ": no NS record of \".\", so no root name server"},
        {"larger than 1 MiB", std::string(MaxRootHintsFileBytes + 1, ';'), " is larger than 1024 KiB"},
    };
    for (const RefusedCase& c : cases) {
        // The path exists only once the file is made, so the expected message is put together
        // inside the loop.
        const TempFile file(c.Contents);
        EXPECT_EQ(ErrorOf([&] { ReadRootHintsFile(file.Path()); }), "root hints file " + file.Path() + c.Error)
            << c.Name;
    }
}

TEST(ReadRootHintsFile, AFileThatCannotBeRead) {
    const std::string missing = "/nonexistent/root.hints";
    EXPECT_EQ(ErrorOf([&] { ReadRootHintsFile(missing); }),
              "cannot read root hints file " + missing + ": No such file or directory");
    // This path exists, so the message must name the kind of file instead of a missing one.
    const std::string directory = std::filesystem::temp_directory_path().string();
    EXPECT_EQ(ErrorOf([&] { ReadRootHintsFile(directory); }),
              "cannot read root hints file " + directory + ": a directory");
}

}  // namespace
}  // namespace quenvar::cli
