// A book: many pictures as the pages of one PDF. What a book is given and
// what it gives back, the same in every build (one without cairo refuses
// books).
#ifndef RAZORI_RENDERER_CORE_BOOK_H
#define RAZORI_RENDERER_CORE_BOOK_H

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "host/filter_library.h"
#include "host/host_file.h"
#include "renderer/core/options.h"

namespace razori::render {

// A picture of a book: what RenderTo takes.
struct BookPicture {
    std::shared_ptr<host::FilterLibrary> library;
    std::shared_ptr<host::ByteSource> source;
    uint16_t fileId = RAZORI_FILE_PICT;
};

struct BookResult {
    // The book is whole in the output (RenderBookFile: in place at its
    // path), with `pages` pages; else `error` and `failure` say why.
    bool written = false;
    int pages = 0;
    Failure failure = Failure::None;
    std::string error;
    // One a picture, in order, each as RenderTo would give it: `written`
    // and `page` when it has its page (from 1, in the pictures' order), its
    // error (ok false) when it is damaged, something was left out, or it
    // has no page, its warnings. When the book is not written, none has a
    // page, and those that would have say why the book was not written.
    std::vector<RenderResult> pictures;
    // Not written for a reason of the book's own (the file, cairo, memory)
    // rather than for want of a picture that could be drawn.
    bool bookFailed = false;
};

}  // namespace razori::render

#endif
