// test_result_collector.cpp: merging workers' lists into the pending buffer,
// flushing it as numbered lines, and the progress line of each flush.
#include "prvocisla.h"
#include "test_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Standard output into a temporary file from construction until text() reads it.
class captured_stdout {
public:
    captured_stdout() : file(std::tmpfile()), saved(dup(STDOUT_FILENO))
    {
        // Text still buffered from before belongs to the old output; without this flush it would
        // land in the file and show up in text().
        std::fflush(stdout);
        dup2(fileno(file), STDOUT_FILENO);
    }
    ~captured_stdout()
    {
        restore();
        std::fclose(file);
    }
    std::string text()
    {
        // Reading ends the capture, so whatever a test prints afterwards goes to the real output
        // again.
        restore();
        std::string all;
        // Descriptor 1 shares its file offset with this stream, so after the captured writes the
        // offset stands at the end.
        std::rewind(file);
        char chunk[4096];
        for (std::size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;) {
            all.append(chunk, got);
        }
        return all;
    }

private:
    void restore()
    {
        if (saved >= 0) {
            // Flush while descriptor 1 still leads to the file, or the last captured text would go
            // to the console. Setting saved to -1 then makes the destructor's second call do
            // nothing.
            std::fflush(stdout);
            dup2(saved, STDOUT_FILENO);
            close(saved);
            saved = -1;
        }
    }
    std::FILE *file;
    int saved;
};

// A record whose output goes to memory, so the written lines can be read back.
class CollectorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        state.pending = static_cast<long long *>(std::malloc(PENDING_CAPACITY * sizeof(long long)));
        // The stream allocates text itself and brings text and text_size up to date only on a
        // flush or close, which is why written() flushes before it copies.
        state.output = open_memstream(&text, &text_size);
        ASSERT_NE(state.pending, nullptr);
        ASSERT_NE(state.output, nullptr);
        // With a total of 1, the first line written gets number 2.
        state.found_total = 1;
    }
    void TearDown() override
    {
        // Close before freeing: closing may still write to the buffer or move it.
        std::fclose(state.output);
        std::free(text);
        std::free(state.pending);
    }
    std::string written()
    {
        std::fflush(state.output);
        return std::string(text, text_size);
    }

    search_state state{};
    char *text = nullptr;
    std::size_t text_size = 0;
};

TEST_F(CollectorTest, WritePendingNumbersLinesOnFromTheTotalAndKeepsTheCount)
{
    state.pending[0] = 3;
    state.pending[1] = 5;
    state.pending[2] = 999999937;
    state.pending_count = 3;
    // From a total of 1, three entries get the numbers 2, 3 and 4. The count stays at 3, so
    // emptying the buffer is the caller's task.
    write_pending(state);
    EXPECT_EQ(written(), "2:3\n3:5\n4:999999937\n");
    EXPECT_EQ(state.found_total, 4);
    EXPECT_EQ(state.pending_count, 3);
}

TEST_F(CollectorTest, EmptyListChangesNothing)
{
    state.pending[0] = 7;
    state.pending_count = 1;
    captured_stdout console;
    merge_local_results(state, nullptr, 0);
    EXPECT_EQ(console.text(), "");
    EXPECT_EQ(state.pending_count, 1);
    EXPECT_EQ(state.pending[0], 7);
    EXPECT_EQ(state.found_total, 1);
    EXPECT_EQ(written(), "");
}

TEST_F(CollectorTest, FlushHappensAtTheEntryThatFillsTheBuffer)
{
    std::vector<long long> already;
    // Leaves just one entry free. The values are plain odd numbers, not all prime, as nothing here
    // tests them.
    for (std::int32_t k = 0; k < PENDING_CAPACITY - 1; ++k) {
        already.push_back(3 + 2 * k);
        state.pending[k] = already.back();
    }
    state.pending_count = PENDING_CAPACITY - 1;
    const long long list[] = {500001, 500003, 500009};

    captured_stdout console;
    // 500001 fills the buffer and sets off the flush; the other two start the next batch at index
    // 0.
    merge_local_results(state, list, 3);
    EXPECT_EQ(console.text(), "Najdenych 100001 prvocisiel...\n");

    already.push_back(list[0]);
    EXPECT_TRUE(same_text(written(), numbered_lines(already, 2)));
    EXPECT_EQ(state.found_total, 100001);
    ASSERT_EQ(state.pending_count, 2);
    EXPECT_EQ(state.pending[0], list[1]);
    EXPECT_EQ(state.pending[1], list[2]);
}

TEST_F(CollectorTest, EveryFlushReportsAHundredThousandMoreLines)
{
    std::vector<long long> list(50000);
    for (std::size_t k = 0; k < list.size(); ++k) {
        list[k] = static_cast<long long>(2 * k + 3);
    }
    captured_stdout console;
    // Seven merges of 50000 make 350000 entries: the second, fourth and sixth fill the buffer, and
    // the seventh stays pending.
    for (int merges = 0; merges < 7; ++merges) {
        merge_local_results(state, list.data(), static_cast<std::int32_t>(list.size()));
    }
    EXPECT_EQ(console.text(),
              "Najdenych 100001 prvocisiel...\n"
              "Najdenych 200001 prvocisiel...\n"
              "Najdenych 300001 prvocisiel...\n");
    EXPECT_EQ(state.found_total, 300001);
    EXPECT_EQ(state.pending_count, 50000);
    const std::string text = written();
    // Searching back from before the final newline finds where the last line starts; it holds the
    // list's last entry, 2 * 49999 + 3 = 100001.
    EXPECT_EQ(text.substr(text.rfind('\n', text.size() - 2) + 1), "300001:100001\n");
}

} // namespace
