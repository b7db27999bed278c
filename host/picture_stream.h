// A picture read through the filter as the tools, the web module and the
// renderer read it: open, section start and every read call to the end,
// with one set of words for what can go wrong.
//
//   Session session(library, OneCallPerStream(extended));
//   std::string error = ReadPicture(session, file, fileId, take);
//   if (!error.empty()) ... one line ...
#ifndef RAZORI_HOST_PICTURE_STREAM_H
#define RAZORI_HOST_PICTURE_STREAM_H

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "host/host_file.h"
#include "host/session.h"

namespace razori::host {

// Why an open failed: the session could not start a stream (`setupError`
// says why), the file is not a picture of the file id, a picture with
// nothing but its header, or another status of the filter's.
std::string OpenProblem(int32_t status, const std::string& setupError);
// Why the section start failed.
std::string SectionProblem(int32_t status);
// No end of the picture within kReadCallLimit read calls.
std::string NoEndProblem();

// Opens `file` with the file id on the session, starts the section and
// reads to the end, handing the events of the open, of the section start
// and of every read call to `take` as they come; empty when the picture
// was read to its end, else the reason (OpenProblem, SectionProblem,
// NoEndProblem). Damage in the data is the events' SOAbort, not a reason.
std::string ReadPicture(Session& session, std::shared_ptr<FileObject> file, uint16_t fileId,
                        const std::function<void(const std::vector<Event>&)>& take);

}  // namespace razori::host

#endif
