// What the tests that read pictures through the reference host share: the
// host's names in the tests' namespace, and one stream of the filter over
// bytes in memory whose steps hand back the output calls each made.
//
//   HostStream s(PictBuilder(2).RectOp(kFrameRect, {1, 2, 3, 4}).End());
//   ASSERT_EQ(s.Open(RAZORI_FILE_PICT), RAZORI_OK);
//   std::vector<Event> section = s.Section();
//   std::vector<Event> calls = s.Read();     // also in s.session.events()
#ifndef RAZORI_TESTS_SUPPORT_HOST_STREAM_H
#define RAZORI_TESTS_SUPPORT_HOST_STREAM_H

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "host/host_file.h"
#include "host/session.h"
#include "razori/razori.h"

namespace razori::test {

using host::BreakPolicy;
using host::BufferFile;
using host::Event;
using host::EventType;
using host::FileObject;
using host::ReadEnd;
using host::ResumePoint;
using host::Session;
using host::SessionOptions;

// The output calls among `events`, markers passed over.
std::vector<Event> OutputCalls(std::span<const Event> events);
// Session options with these break answers.
SessionOptions Breaking(BreakPolicy breaks);

// A host reading one stream; by default it stops at the end of the picture
// and nowhere else.
struct HostStream {
    explicit HostStream(std::vector<uint8_t> bytes, BreakPolicy breaks = BreakPolicy::EndOnly(),
                        host::GetRtnsFn getRtns = &VwGetRtns);

    int32_t Open(uint16_t fileId) { return session.Open(file->hostFile(), fileId); }
    // VwStreamSection: its output calls; its status in *status.
    std::vector<Event> Section(int32_t* status = nullptr);
    // One VwStreamRead: its output calls; its result in *result.
    std::vector<Event> Read(uint16_t* result = nullptr);

    std::unique_ptr<FileObject> file;
    Session session;
};

}  // namespace razori::test

#endif
