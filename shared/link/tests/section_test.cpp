/*
 * Exercises the shared-memory sections: writeSection stores a payload under a name, takeSection
 * reads it behind a four-byte length field, checks it against an optionally announced length and
 * leaves the name gone, removeSection reports whether a name still existed, and listSections lists
 * the names under a prefix. Every name comes from name(), whose prefix includes this process's id,
 * so parallel runs keep apart. rawSection writes sections byte by byte to build malformed ones.
 */
#include "shared/link/section.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include "shared/link/names.h"

namespace boardlink::detail {
namespace {

// Names of this test process only.
std::string name(const std::string& part) {
    // The folder string only feeds sectionPrefix, so it never has to exist.
    return sectionName(sectionPrefix("/section-test/" + std::to_string(::getpid())), ::getpid(), part);
}

// A section written by hand: `declared` in the length field, `bytes` after it.
void rawSection(const std::string& n, std::uint32_t declared, const std::string& bytes) {
    const int fd = ::shm_open(n.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    // The length goes low byte first, so 10 is written as 0x0A, 0, 0, 0.
    const unsigned char header[4] = {static_cast<unsigned char>(declared), static_cast<unsigned char>(declared >> 8),
                                     static_cast<unsigned char>(declared >> 16),
                                     static_cast<unsigned char>(declared >> 24)};
    ASSERT_EQ(::write(fd, header, 4), 4);
    ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(fd);
}

TEST(SectionTest, APayloadGoesThroughAndTheNameIsGoneAfterwards) {
    // Empty text, CR LF text, 65536 bytes above 0x7F and an embedded NUL must each come back byte
    // for byte.
    for (const std::string& payload : {std::string(), std::string("MOVE\r\n;B[dd]"), std::string(65536, '\x82'),
                                       std::string("a\0b", 3)}) {
        const std::string n = name("T15");
        ASSERT_TRUE(writeSection(n, payload));
        const SectionRead read = takeSection(n, static_cast<std::uint32_t>(payload.size()));
        EXPECT_EQ(read.problem, SectionProblem::None);
        EXPECT_EQ(read.data.toStdString(), payload);
        EXPECT_FALSE(removeSection(n));
    }
}

TEST(SectionTest, ASectionThatCannotBeReadIsDropped) {
    struct Case {
        const char* what;
        std::uint32_t declared;
        std::string bytes;
        std::optional<std::uint32_t> announced;
        SectionProblem problem;
    };
    // A declared length beyond the bytes present is TooShort, an announced length other than the
    // declared one is LengthMismatch, and bytes after the declared length are ignored, so "abcdef"
    // with 3 yields "abc".
    const Case cases[] = {
        {"shorter than it says", 10, "abc", std::nullopt, SectionProblem::TooShort},
        {"beyond the limit", 0x10000000, "abc", std::nullopt, SectionProblem::TooLong},
        {"length other than announced", 3, "abc", 4u, SectionProblem::LengthMismatch},
        {"exactly as announced", 3, "abc", 3u, SectionProblem::None},
        {"longer than its length", 3, "abcdef", std::nullopt, SectionProblem::None},
    };
    for (const Case& c : cases) {
        const std::string n = name("TC7");
        rawSection(n, c.declared, c.bytes);
        const SectionRead read = takeSection(n, c.announced);
        EXPECT_EQ(read.problem, c.problem) << c.what;
        if (c.problem == SectionProblem::None) EXPECT_EQ(read.data, "abc") << c.what;
        else EXPECT_TRUE(read.data.isEmpty()) << c.what;
        // The name is gone after every read, including failed ones.
        EXPECT_FALSE(removeSection(n)) << c.what << ": the name must be gone";
    }
    // Too short for even the length field.
    const std::string n = name("TC8");
    // Two bytes cannot hold the four-byte length field, so this is TooShort; a name never created
    // is Missing.
    const int fd = ::shm_open(n.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
    ASSERT_EQ(::write(fd, "ab", 2), 2);
    ::close(fd);
    EXPECT_EQ(takeSection(n, std::nullopt).problem, SectionProblem::TooShort);
    EXPECT_EQ(takeSection(name("TC9"), std::nullopt).problem, SectionProblem::Missing);
}

TEST(SectionTest, WritingReplacesAStaleSectionAndRefusesAnOversizedPayload) {
    const std::string n = name("T3");
    // The stale section declares 99 over five bytes, yet the new write replaces it and a read
    // announcing 5 gets "fresh".
    rawSection(n, 99, "stale");
    ASSERT_TRUE(writeSection(n, "fresh"));
    EXPECT_EQ(takeSection(n, 5u).data, "fresh");

    // One byte over kMaxPayload is refused and leaves no section behind, while exactly kMaxPayload
    // passes.
    EXPECT_FALSE(writeSection(n, std::string(kMaxPayload + 1, 'x')));
    EXPECT_FALSE(removeSection(n));
    ASSERT_TRUE(writeSection(n, std::string(kMaxPayload, 'x')));
    EXPECT_EQ(takeSection(n, static_cast<std::uint32_t>(kMaxPayload)).data.size(),
              static_cast<qsizetype>(kMaxPayload));
}

TEST(SectionTest, NewSectionsAreForTheirOwnerOnly) {
    const std::string n = name("T4");
    ASSERT_TRUE(writeSection(n, "x"));
    const int fd = ::shm_open(n.c_str(), O_RDONLY, 0);
    struct stat st {};
    ASSERT_EQ(::fstat(fd, &st), 0);
    ::close(fd);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // name("") ends at this process's prefix, so the listing holds only this test's sections: here
    // just n, and nothing once it is removed.
    EXPECT_EQ(listSections(name("")), std::vector<std::string>{n});
    EXPECT_TRUE(removeSection(n));
    EXPECT_TRUE(listSections(name("")).empty());
}

}  // namespace
}  // namespace boardlink::detail
