// Captures what the process writes to standard output between construction
// and finish().
#pragma once

#include <QByteArray>

#include <cstdio>
#include <unistd.h>

class StdoutCapture
{
public:
    StdoutCapture()
    {
        // Flushing first sends output already buffered to the real standard output, not the
        // capture file.
        std::fflush(stdout);
        file_ = std::tmpfile();
        // The duplicate keeps the original descriptor so finish() can restore it; only finish()
        // restores standard output.
        saved_ = ::dup(STDOUT_FILENO);
        ::dup2(::fileno(file_), STDOUT_FILENO);
    }
    QByteArray finish()
    {
        // Moves buffered stdio output into the file before switching back.
        std::fflush(stdout);
        ::dup2(saved_, STDOUT_FILENO);
        ::close(saved_);
        // Writing left the position at the end, so reading restarts from the beginning.
        std::rewind(file_);
        QByteArray out;
        char buf[512];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, file_)) > 0)
            out.append(buf, static_cast<qsizetype>(n));
        std::fclose(file_);
        return out;
    }

private:
    FILE* file_ = nullptr;
    int saved_ = -1;
};
