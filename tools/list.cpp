// razori list: the pictures a file holds, a Mac file's resources among them.
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "host/containers/container.h"
#include "host/host_file.h"
#include "razori/render.h"
#include "tools/commands.h"
#include "tools/options.h"

namespace razori::tool {

const char* const kListUsage =
    "usage: razori list FILE... [--json] [--resource ID]\n"
    "\n"
    "Prints the pictures each FILE holds, a line each:\n"
    "\n"
    "  FILE: KIND, PICTURE, SIZE bytes, frame LEFT TOP RIGHT BOTTOM\n"
    "\n"
    "KIND is picture (a plain picture file), resource fork, AppleSingle,\n"
    "AppleDouble, MacBinary or BinHex, told by the file's bytes, never by its\n"
    "name; PICTURE is \"the file\", \"the data fork\" (of a Mac file whose data\n"
    "fork is a picture file) or PICT ID \"NAME\" (a 'PICT' resource, with its\n"
    "name when it has one, from Mac Roman). A picture the filter cannot read\n"
    "has its reason in place of the frame. The order is the one razori convert\n"
    "writes them in. A Mac file without pictures gets a line saying so; a\n"
    "damaged one (a resource map that lies, a fork cut short) and a checksum\n"
    "that does not match a line on stderr.\n"
    "\n"
    "  --json         one JSON object a picture instead: file, container\n"
    "                 (plain, resource-fork, applesingle, appledouble,\n"
    "                 macbinary, binhex), index, resource (true or false), id,\n"
    "                 name (UTF-8), size, frame ([left, top, right, bottom], or\n"
    "                 null), error (null, or why the picture cannot be read)\n"
    "  --resource ID  only the 'PICT' resource of that id\n"
    "  --             ends the options\n"
    "\n"
    "Exit status: 0 every file read and whole, 1 a file could not be read, is\n"
    "damaged, or has no picture (or none of that id), 2 bad arguments.\n";

namespace {

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", u);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

// The frame of a picture as the render call reads it, from its own bytes
// (the container is read once, for all of its pictures); its error
// otherwise.
bool FrameOf(host::ByteSource& bytes, RazoriPictureInfo* info, std::string* error) {
    std::vector<uint8_t> data;
    if (!host::ReadRange(bytes, 0, static_cast<uint32_t>(bytes.size()), &data)) {
        *error = "its bytes cannot be read";
        return false;
    }
    RazoriPicture* picture = nullptr;
    const RazoriRenderStatus s = razori_picture_open_memory(data.data(), data.size(), &picture);
    if (s == RAZORI_RENDER_OK) razori_picture_info(picture, info);
    *error = picture ? razori_picture_message(picture) : razori_render_status_text(s);
    razori_picture_close(picture);
    return s == RAZORI_RENDER_OK;
}

int ListFile(const std::string& path, bool json, std::optional<int> resource) {
    std::shared_ptr<host::ByteSource> bytes = OpenPicture(path);
    if (!bytes) return kExitFailure;
    const host::Container c = host::OpenContainer(bytes);
    int status = kExitOk;
    for (const std::string& w : c.warnings) Complain(path + ": warning: " + w);
    if (!c.damage.empty()) {
        Complain(path + ": the " + std::string(host::ContainerKindName(c.kind)) +
                 " file is damaged: " + c.damage);
        status = kExitFailure;
    }
    size_t listed = 0;
    for (size_t i = 0; i < c.pictures.size(); ++i) {
        const host::ContainedPicture& p = c.pictures[i];
        if (resource && !(p.resource && p.id == *resource)) continue;
        ++listed;
        RazoriPictureInfo info{};
        std::string error;
        const bool framed = FrameOf(*p.bytes, &info, &error);
        const uint64_t size = p.bytes->size();
        if (json) {
            std::printf(
                "{\"file\": %s, \"container\": \"%s\", \"index\": %zu, \"resource\": %s, "
                "\"id\": %d, \"name\": %s, \"size\": %llu, ",
                Quoted(path).c_str(), host::ContainerKindToken(c.kind), i,
                p.resource ? "true" : "false", p.id, Quoted(host::MacRomanToUtf8(p.name)).c_str(),
                static_cast<unsigned long long>(size));
            if (framed)
                std::printf("\"frame\": [%d, %d, %d, %d], \"error\": null}\n", info.frameLeft,
                            info.frameTop, info.frameRight, info.frameBottom);
            else
                std::printf("\"frame\": null, \"error\": %s}\n", Quoted(error).c_str());
        } else {
            const std::string what =
                c.kind == host::ContainerKind::Plain ? "the file" : DescribePicture(p);
            std::printf("%s: %s, %s, %llu bytes, ", path.c_str(), host::ContainerKindName(c.kind),
                        what.c_str(), static_cast<unsigned long long>(size));
            if (framed)
                std::printf("frame %d %d %d %d\n", info.frameLeft, info.frameTop, info.frameRight,
                            info.frameBottom);
            else
                std::printf("%s\n", error.c_str());
        }
        if (!framed) status = kExitFailure;
    }
    if (listed == 0) {
        Complain(path + ": " +
                 (resource ? "no PICT " + std::to_string(*resource)
                           : std::string("a ") + host::ContainerKindName(c.kind) +
                                 " file without a picture"));
        status = kExitFailure;
    }
    std::fflush(stdout);
    return status;
}

}  // namespace

int RunList(const std::vector<std::string>& args) {
    bool json = false;
    std::optional<int> resource;
    std::vector<std::string> files;
    std::string error;
    const std::vector<Option> options = {
        Flag("--json", &json),
        Checked(
            "--resource", [&](const std::string& v) { return ParseResourceId(v, &resource); },
            "a resource id, -32768 to 32767"),
    };
    if (!ParseArguments(args, options, "list", &files, &error)) return UsageError(error);
    if (files.empty()) return UsageError("no file given (see razori list --help)");
    int status = kExitOk;
    for (const std::string& f : files)
        if (ListFile(f, json, resource) != kExitOk) status = kExitFailure;
    return status;
}

}  // namespace razori::tool
