#include "host/picture_stream.h"

#include <utility>

#include "razori/razori.h"

namespace razori::host {

std::string OpenProblem(int32_t status, const std::string& setupError) {
    const std::string number = std::to_string(status);
    switch (status) {
    case Session::kSetupFailed: return "cannot start a stream: " + setupError;
    case RAZORI_WRONG_TYPE:
        return "not a QuickDraw picture (no version opcodes where they belong; open status " +
               number + ")";
    case RAZORI_EMPTY_PICTURE:
        return "an empty picture: nothing but its header (open status " + number + ")";
    default: return "the filter refused the file (open status " + number + ")";
    }
}

std::string SectionProblem(int32_t status) {
    return "the filter could not start the picture (section status " + std::to_string(status) + ")";
}

std::string NoEndProblem() {
    return "no end of the picture after " + std::to_string(kReadCallLimit) + " read calls";
}

std::string ReadPicture(Session& session, std::shared_ptr<FileObject> file, uint16_t fileId,
                        const std::function<void(const std::vector<Event>&)>& take) {
    int32_t status = session.Open(std::move(file), fileId);
    take(session.takeEvents());
    if (status != RAZORI_OK) return OpenProblem(status, session.error());
    status = session.Section();
    take(session.takeEvents());
    if (status != RAZORI_OK) return SectionProblem(status);
    if (!ReadEachCall(session, take)) return NoEndProblem();
    return std::string();
}

}  // namespace razori::host
