#include "renderer/core/picture_reader.h"

#include <utility>

#include "host/picture_stream.h"

namespace razori::render {

PictureReader::PictureReader(std::shared_ptr<host::FilterLibrary> library,
                             std::shared_ptr<host::ByteSource> source, uint16_t fileId,
                             bool extended)
    : session_(std::move(library), host::OneCallPerStream(extended)),
      source_(std::move(source)),
      fileId_(fileId) {}

bool PictureReader::Start() {
    int32_t status = session_.Open(std::make_shared<host::FileObject>(source_), fileId_);
    if (status != RAZORI_OK) {
        error_ = host::OpenProblem(status, session_.error());
        failure_ = status == RAZORI_WRONG_TYPE      ? Failure::NotAPicture
                   : status == RAZORI_EMPTY_PICTURE ? Failure::EmptyPicture
                   : status == RAZORI_NO_MEMORY     ? Failure::OutOfMemory
                                                    : Failure::Other;
        return false;
    }
    status = session_.Section();
    for (host::Event& e : session_.takeEvents()) {
        if (e.type != host::EventType::Call) continue;
        if (e.is(SO_ABORT)) damaged_ = true;
        if (e.is(SO_EMIT_VECTOR_HEADER) && !header_) header_ = e.recordAs<VectorHeader>();
        sectionCalls_.push_back(std::move(e));
    }
    if (status != RAZORI_OK) {
        error_ = host::SectionProblem(status);
        failure_ = status == RAZORI_EMPTY_PICTURE ? Failure::EmptyPicture
                   : status == RAZORI_NO_MEMORY   ? Failure::OutOfMemory
                                                  : Failure::Other;
        return false;
    }
    if (!header_) {
        error_ = "the filter sent no picture header";
        failure_ = Failure::Other;
        return false;
    }
    return true;
}

bool PictureReader::Read(const std::function<void(const host::Event&)>& sink) {
    session_.streamCalls([this, &sink](const host::Event& e) {
        if (e.is(SO_ABORT)) damaged_ = true;
        sink(e);
    });
    host::ReadResult result = session_.ReadToEnd(host::kReadCallLimit);
    session_.streamCalls(nullptr);
    if (result.end == host::ReadEnd::Limit) {
        error_ = host::NoEndProblem();
        return false;
    }
    return true;
}

}  // namespace razori::render
