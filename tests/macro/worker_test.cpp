// The two functions of the worker that every export call ends with: the copy of the
// result into the export's buffer and the wait for the worker thread.
#include "macro/worker.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "win/handle.h"

TEST(CopyResult, CutsAtTheBufferSize) {
    std::vector<char> buffer(kResultBufferSize, 'x');
    CopyResult(buffer.data(), std::string(1500, 'a').c_str());
    EXPECT_EQ(std::string(buffer.data()), std::string(1023, 'a'));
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
