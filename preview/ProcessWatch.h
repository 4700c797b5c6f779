#pragma once

// Whether the process the preview ends with (--endet-mit) still lives. Windows: its handle,
// taken at the start, which says it ended however it ended (killed too) and which no new
// process under the same number can stand for. Elsewhere: a child of it sees it end by being
// handed to another parent; another process is asked by its number.

#include <cstdint>

class ProcessWatch
{
public:
    explicit ProcessWatch(int64_t pid);
    ~ProcessWatch();
    ProcessWatch(const ProcessWatch &) = delete;
    ProcessWatch &operator=(const ProcessWatch &) = delete;

    bool lives() const;

private:
    int64_t pid;
    bool isParent = false;
    void *handle = nullptr; // Windows: the process's handle, null when it could not be had
};
