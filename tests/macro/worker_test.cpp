// The two functions of the worker that every export call ends with: the copy of the
// result into the export's buffer and the wait for the worker thread.
#include "macro/worker.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win/handle.h"

TEST(CopyResult, WholeOrTheFailureText) {
    std::vector<char> buffer(kResultBufferSize, 'x');
    const std::string longest = "0\t" + std::string(1016, 'a') + "\t12\t1";  // 1023 characters
    ASSERT_EQ(longest.size(), kResultBufferSize - 1);
    CopyResult(buffer.data(), longest.c_str());
    EXPECT_EQ(std::string(buffer.data()), longest);
    CopyResult(buffer.data(), (longest + "0").c_str());  // one more: never cut
    EXPECT_STREQ(buffer.data(), "2");
    CopyResult(buffer.data(), "0\tshort");
    EXPECT_STREQ(buffer.data(), "0\tshort");
    for (size_t i = 8; i < kResultBufferSize; ++i) ASSERT_EQ(buffer[i], '\0') << i;
}

TEST(AwaitWorker, WaitsForTheThreadOrGivesTheFailureWithoutOne) {
    std::vector<char> buffer(kResultBufferSize);
    CopyResult(buffer.data(), "0\tc:\\src\\a.c\t3\t1");  // the previous call's result
    AwaitWorker(nullptr, buffer.data());
    EXPECT_STREQ(buffer.data(), "2");

    struct Late {
        static DWORD WINAPI Write(void* target) {
            Sleep(100);
            CopyResult(static_cast<char*>(target), "1");
            return 0;
        }
    };
    const win::KernelHandle thread(CreateThread(nullptr, 0, Late::Write, buffer.data(), 0, nullptr));
    ASSERT_TRUE(thread.IsValid());
    AwaitWorker(thread.Get(), buffer.data());
    EXPECT_STREQ(buffer.data(), "1");
}
