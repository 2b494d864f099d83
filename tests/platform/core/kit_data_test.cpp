// Data files: the line reader on crafted bytes, opening limits and invalid handles.
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "kit_fixture.h"

namespace {

// Checks a reader that hands out a data file line by line, judging it by its return codes and by
// the exact bytes left in the caller's buffer. open() writes crafted bytes into the scratch folder
// and opens them through the kit's backslash path, and read_all() drains the handle with one fixed
// window size. Table cases compare that record, while the edge cases call the reader directly.
// Handles outlive a single call, so the tests also follow them through closing, reuse of a slot
// and a restart of the kit.
class DataFiles : public KitTest {
protected:
    int open(const std::string& bytes) {
        write_file(dir.file("media/data.dat"), bytes);
        return OpenDataFile("media\\data.dat", 0);
    }
};

// A failed read is recorded with empty text, so an end row in the tables is {-1, ""}, while an
// empty line is {0, ""}.
struct Read {
    int result;
    std::string stored;
};

// Reads with `size` until the end (or 20 reads), recording every result and stored text.
std::vector<Read> read_all(int file, int size) {
    std::vector<Read> reads;
    // The cap turns a reader that never reports the end into a wrong count instead of a hang.
    for (int n = 0; n < 20; ++n) {
        // One byte more than the reader is told about; that last '#' must survive. With size 5 the
        // guard is buffer[5].
        std::vector<char> buffer(size + 1, '#');
        int result = ReadDataLine(buffer.data(), size, file);
        reads.push_back({result, result >= 0 ? std::string(buffer.data()) : ""});
        EXPECT_EQ(buffer[size], '#') << "wrote past the buffer";
        if (result == -1) break;
    }
    return reads;
}

// A window of `size` holds size - 1 bytes and the terminator, and a CR LF ends the line only if
// both its bytes fit. For "abc\r\nd", size 6 takes five bytes and returns 3, while size 5 sees
// only "abc\r" and returns 4, leaving the LF for the next read.
TEST_F(DataFiles, ReadsLinesAsCrLfAndTheLimitCutThem) {
    struct Case {
        const char* what;
        std::string bytes;
        int size;
        std::vector<Read> reads;
    };
    // With size 4 the window over "ab" and this character ends on its first byte, so the read
    // stops at 2 and the whole pair comes next. Only a one-byte window splits it, since otherwise
    // the reader would never advance.
    const std::string sjis_dot = "\x81\x9C";  // one double-byte character
    const Case cases[] = {
        {"plain lines", "ab\r\ncd\r\n", 16, {{2, "ab"}, {2, "cd"}, {-1, ""}}},
        {"last line without CR LF", "ab\r\ncd", 16, {{2, "ab"}, {2, "cd"}, {-1, ""}}},
        {"empty lines", "\r\n\r\nx", 16, {{0, ""}, {0, ""}, {1, "x"}, {-1, ""}}},
        {"empty file", "", 16, {{-1, ""}}},
        {"CR LF exactly at the limit", "abc\r\nd", 6, {{3, "abc"}, {1, "d"}, {-1, ""}}},
        {"CR LF beyond the limit", "abcdef\r\ng", 5, {{4, "abcd"}, {2, "ef"}, {1, "g"}, {-1, ""}}},
        {"lone CR at the end of the window", "abc\r\nd", 5, {{4, "abc\r"}, {2, "\nd"}, {-1, ""}}},
        {"lone LF is an ordinary byte", "a\nb\r\n", 16, {{3, "a\nb"}, {-1, ""}}},
        {"lone CR is an ordinary byte", "a\rb\r\n", 16, {{3, "a\rb"}, {-1, ""}}},
        {"double-byte character kept whole at the limit",
         "ab" + sjis_dot + "c",
         4,
         {{2, "ab"}, {3, sjis_dot + "c"}, {-1, ""}}},
        {"double-byte character fitting exactly",
         "ab" + sjis_dot + "c",
         5,
         {{4, "ab" + sjis_dot}, {1, "c"}, {-1, ""}}},
        {"trail byte that looks like a lead byte",
         sjis_dot + "\x81\x81" + "z",
         4,
         {{2, sjis_dot}, {3, "\x81\x81z"}, {-1, ""}}},
        {"high lead byte range", "a\xE0\x40\r\n", 3, {{1, "a"}, {2, "\xE0\x40"}, {0, ""}, {-1, ""}}},
        {"lone lead byte at the end of the file", "ab\x81", 3, {{2, "ab"}, {1, "\x81"}, {-1, ""}}},
        {"window of one byte still moves on",
         sjis_dot + "a",
         2,
         {{1, "\x81"}, {1, "\x9C"}, {1, "a"}, {-1, ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        int file = open(c.bytes);
        ASSERT_GT(file, 0);
        std::vector<Read> got = read_all(file, c.size);
        // Must stop here on a mismatch, because the loop below indexes both lists by the same n.
        ASSERT_EQ(got.size(), c.reads.size());
        for (size_t n = 0; n < got.size(); ++n) {
            EXPECT_EQ(got[n].result, c.reads[n].result) << "read " << n;
            EXPECT_EQ(got[n].stored, c.reads[n].stored) << "read " << n;
        }
        char tail[4];
        EXPECT_EQ(ReadDataLine(tail, sizeof tail, file), -1) << "stays at the end";
        EXPECT_EQ(CloseDataFile(file), 0);
    }
}

// Size 1 has room for the terminator alone, so it is written and -1 returned; at size 0 or below
// not even that is stored.
TEST_F(DataFiles, TinyBuffersNeverOverrunOrSpin) {
    int file = open("abc\r\n");
    char one[2] = {'#', '#'};
    EXPECT_EQ(ReadDataLine(one, 1, file), -1);
    EXPECT_EQ(one[0], 0);
    EXPECT_EQ(one[1], '#');
    char none = '#';
    EXPECT_EQ(ReadDataLine(&none, 0, file), -1);
    EXPECT_EQ(ReadDataLine(&none, -5, file), -1);
    EXPECT_EQ(none, '#');
    // Nothing was consumed by the refused reads.
    char line[16];
    EXPECT_EQ(ReadDataLine(line, sizeof line, file), 3);
    EXPECT_STREQ(line, "abc");
    CloseDataFile(file);
}

TEST_F(DataFiles, ShortLineLeavesTheRestOfTheBufferAsItWas) {
    // A short map row keeps the cells it held past its end, whatever the next line holds.
    int file = open("AB\r\nCDEFGH\r\n");
    char row[10];
    std::fill(std::begin(row), std::end(row), '.');
    EXPECT_EQ(ReadDataLine(row, sizeof row, file), 2);
    // The explicit length is needed because the text holds a NUL: two letters, the NUL and seven
    // dots make 10.
    EXPECT_EQ(std::string(row, sizeof row), std::string("AB\0.......", 10));
    EXPECT_EQ(ReadDataLine(row, sizeof row, file), 6);
    EXPECT_EQ(ReadDataLine(row, sizeof row, file), -1);
    EXPECT_EQ(std::string(row, 7), std::string("CDEFGH\0", 7)) << "the end of the file touches nothing";
    CloseDataFile(file);
}

TEST_F(DataFiles, HandlesArePositiveAndLimitedTo512) {
    write_file(dir.file("media/data.dat"), "x\r\n");
    std::vector<int> files;
    for (int n = 0; n < 512; ++n) {
        int file = OpenDataFile("media\\data.dat", 0);
        ASSERT_GT(file, 0) << "open " << n;
        files.push_back(file);
    }
    EXPECT_EQ(OpenDataFile("media\\data.dat", 0), 0);
    EXPECT_EQ(CloseDataFile(files[100]), 0);
    int again = OpenDataFile("media\\data.dat", 0);
    EXPECT_GT(again, 0);
    // Checked after a new file has been opened: if the freed slot gave out the same number again,
    // this call would close `again`.
    EXPECT_EQ(CloseDataFile(files[100]), -1) << "a closed handle stays closed";
    char line[8];
    EXPECT_EQ(ReadDataLine(line, sizeof line, again), 1);
    for (int file : files) CloseDataFile(file);
    CloseDataFile(again);
}

// A failed open returns 0, so 0 itself has to be refused by reading and closing.
TEST_F(DataFiles, MissingFilesAndInvalidHandles) {
    EXPECT_EQ(OpenDataFile("media\\map09.dat", 0), 0);
    EXPECT_EQ(OpenDataFile(nullptr, 0), 0);
    char line[8] = "same";
    for (int file : {0, -1, 1, 12345}) {
        EXPECT_EQ(ReadDataLine(line, sizeof line, file), -1);
        EXPECT_EQ(CloseDataFile(file), -1);
    }
    EXPECT_STREQ(line, "same");
}

TEST_F(DataFiles, KitEndClosesEveryFile) {
    int file = open("a\r\n");
    KitEnd();
    ASSERT_EQ(KitInit(), 0);
    char line[8];
    EXPECT_EQ(ReadDataLine(line, sizeof line, file), -1);
}

}  // namespace
