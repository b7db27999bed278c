// The shared sample pictures (RAZORI_CORPUS_DIR): beside a checkout, not in
// a source tarball. Tests that read them skip, with one line saying why,
// where they are absent.
#ifndef RAZORI_TESTS_SUPPORT_CORPUS_H
#define RAZORI_TESTS_SUPPORT_CORPUS_H

#include <gtest/gtest.h>

#include <filesystem>

#define RAZORI_SKIP_WITHOUT_CORPUS()                                         \
    do {                                                                     \
        std::error_code corpus_error;                                        \
        if (!std::filesystem::is_directory(RAZORI_CORPUS_DIR, corpus_error)) \
            GTEST_SKIP() << "no sample pictures in " RAZORI_CORPUS_DIR;      \
    } while (0)

#endif
