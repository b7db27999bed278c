// razori._razori: the render call (razori/render.h) for Python, one class
// over a RazoriPicture. Every call that reads or draws the picture runs
// without the GIL, so that threads convert side by side; the Python layer
// (razori/__init__.py) turns statuses into exceptions and results into
// objects.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "razori/render.h"

namespace py = pybind11;

namespace {

// Bytes the call handed out, as Python bytes, then given back.
py::bytes Take(void* data, size_t size) {
    py::bytes bytes(static_cast<const char*>(data ? data : ""), data ? size : 0);
    razori_render_free(data);
    return bytes;
}

// (status, bytes) of a call that hands bytes out, made without the GIL.
template <typename Call>
std::tuple<int, py::bytes> BytesOf(Call&& call) {
    void* data = nullptr;
    size_t size = 0;
    RazoriRenderStatus s;
    {
        py::gil_scoped_release released;
        s = call(&data, &size);
    }
    return {s, Take(data, size)};
}

struct Options {
    RazoriRenderFormat format = RAZORI_RENDER_FORMAT_PNG;
    double dpi = 0;  // auto
    double scale = 1;
    int32_t background = 0xFFFFFF;
    int32_t backgroundAlpha = 255;
    int32_t width = 0;
    int32_t height = 0;
    bool svgGlyphs = false;
    bool pdfCairo = false;
    bool extended = true;
    std::optional<uint64_t> maxPixels;
    std::optional<uint64_t> maxMemory;
    double seconds = 0;
    int32_t quality = 0;  // the format's own

    RazoriRenderOptions call() const {
        RazoriRenderOptions o;
        razori_render_default_options(&o);
        o.format = format;
        o.dpi = dpi;
        o.scale = scale;
        o.background = background;
        o.backgroundAlpha = backgroundAlpha;
        o.width = width;
        o.height = height;
        o.svgGlyphs = svgGlyphs ? 1 : 0;
        o.pdfWriter = pdfCairo ? 1 : 0;
        o.plainReport = extended ? 0 : 1;
        if (maxPixels) o.maxPixels = *maxPixels;
        if (maxMemory) o.maxMemory = *maxMemory;
        o.seconds = seconds;
        o.quality = quality;
        return o;
    }
};

class Picture {
public:
    // From a path, or from the bytes of a picture.
    // Picture `index` of a file (a Mac file's resources; 0 for a plain file).
    static Picture FromPath(const std::string& path, uint16_t fileId, size_t index) {
        Picture p;
        {
            py::gil_scoped_release released;
            p.status_ = razori_picture_open_file_at(path.c_str(), index, fileId, &p.picture_);
        }
        return p;
    }
    static Picture FromBytes(const py::bytes& data, size_t index) {
        Picture p;
        std::string_view bytes = data;
        {
            py::gil_scoped_release released;
            p.status_ =
                razori_picture_open_memory_at(bytes.data(), bytes.size(), index, 0, &p.picture_);
        }
        return p;
    }

    // Where the picture came from: its container and resource.
    py::dict source() const {
        static const char* const kContainers[] = {"plain",       "resource-fork", "applesingle",
                                                  "appledouble", "macbinary",     "binhex"};
        RazoriPictureSource s{};
        razori_picture_source(picture_, &s);
        py::dict d;
        d["container"] = kContainers[s.container];
        d["resource"] = s.resource != 0;
        d["id"] = s.resourceId;
        d["name"] = py::bytes(s.name);
        d["suffix"] = std::string(s.suffix);
        d["size"] = s.size;
        d["index"] = s.index;
        d["count"] = s.count;
        return d;
    }

    Picture() = default;
    Picture(const Picture&) = delete;
    Picture& operator=(const Picture&) = delete;
    Picture(Picture&& other) noexcept
        : picture_(std::exchange(other.picture_, nullptr)), status_(other.status_) {}
    ~Picture() { razori_picture_close(picture_); }

    int status() const { return status_; }
    RazoriPicture* handle() const { return picture_; }
    std::string message() const { return razori_picture_message(picture_); }
    std::vector<std::string> warnings() const {
        std::vector<std::string> out;
        for (size_t i = 0; i < razori_picture_warning_count(picture_); ++i)
            out.emplace_back(razori_picture_warning(picture_, i));
        return out;
    }

    py::dict info() const {
        RazoriPictureInfo i{};
        razori_picture_info(picture_, &i);
        py::dict d;
        d["frame"] = py::make_tuple(i.frameLeft, i.frameTop, i.frameRight, i.frameBottom);
        d["resolution"] = py::make_tuple(i.resolutionX, i.resolutionY);
        d["size_points"] = py::make_tuple(i.widthPoints, i.heightPoints);
        d["version"] = i.version;
        d["file_id"] = i.fileId;
        return d;
    }

    // (status, bytes) of a rendering into memory.
    std::tuple<int, py::bytes> render(const Options& options) {
        const RazoriRenderOptions o = options.call();
        return BytesOf([&](void** data, size_t* size) {
            return razori_picture_render_memory(picture_, &o, data, size);
        });
    }

    int renderFile(const Options& options, const std::string& path) {
        const RazoriRenderOptions o = options.call();
        py::gil_scoped_release released;
        return razori_picture_render_file(picture_, &o, path.c_str());
    }

    std::tuple<int, py::bytes> trace(bool json, bool extended) {
        const uint32_t flags =
            (json ? RAZORI_TRACE_JSON : 0) | (extended ? RAZORI_TRACE_EXTENDED : 0);
        void* data = nullptr;
        size_t size = 0;
        RazoriRenderStatus s;
        {
            py::gil_scoped_release released;
            s = razori_picture_trace(picture_, flags, &data, &size);
        }
        return {s, Take(data, size)};
    }

    size_t imageCount() {
        py::gil_scoped_release released;
        return razori_picture_image_count(picture_);
    }

    std::tuple<int, py::dict> imageInfo(size_t index) {
        RazoriImageInfo i{};
        RazoriRenderStatus s = razori_picture_image_info(picture_, index, &i);
        static const char* const kKinds[] = {"", "bitmap", "pattern", "quicktime"};
        py::dict d;
        if (s == RAZORI_RENDER_OK) {
            d["kind"] = kKinds[i.kind >= 1 && i.kind <= 3 ? i.kind : 0];
            d["number"] = i.number;
            d["offset"] = i.offset;
            d["length"] = i.length;
            d["width"] = i.width;
            d["height"] = i.height;
            d["codec"] = std::string(i.codec);
        }
        return {s, d};
    }

    // (status, RGBA bytes, width, height)
    std::tuple<int, py::bytes, uint32_t, uint32_t> imagePixels(size_t index) {
        void* data = nullptr;
        uint32_t w = 0, h = 0;
        RazoriRenderStatus s;
        {
            py::gil_scoped_release released;
            s = razori_picture_image_pixels(picture_, index, &data, &w, &h);
        }
        return {s, Take(data, size_t{w} * h * 4), w, h};
    }

    std::tuple<int, py::bytes> imageData(size_t index) {
        return BytesOf([&](void** data, size_t* size) {
            return razori_picture_image_data(picture_, index, data, size);
        });
    }

private:
    RazoriPicture* picture_ = nullptr;
    RazoriRenderStatus status_ = RAZORI_RENDER_FAILED;
};

// (status, each picture's status) of the pictures as one PDF at `path`.
std::tuple<int, std::vector<int>> Book(const std::vector<const Picture*>& pictures,
                                       const Options& options, const std::string& path) {
    std::vector<RazoriPicture*> handles;
    for (const Picture* p : pictures) handles.push_back(p ? p->handle() : nullptr);
    std::vector<RazoriRenderStatus> statuses(handles.size(), RAZORI_RENDER_BAD_ARGUMENT);
    const RazoriRenderOptions o = options.call();
    RazoriRenderStatus s;
    {
        py::gil_scoped_release released;
        s = razori_render_pdf_book(handles.data(), handles.size(), &o, path.c_str(),
                                   statuses.data());
    }
    return {s, std::vector<int>(statuses.begin(), statuses.end())};
}

}  // namespace

PYBIND11_MODULE(_razori, m) {
    m.doc() = "QuickDraw pictures read and drawn by razori (the render call)";

    py::enum_<RazoriRenderFormat>(m, "Format")
        .value("PNG", RAZORI_RENDER_FORMAT_PNG)
        .value("SVG", RAZORI_RENDER_FORMAT_SVG)
        .value("PDF", RAZORI_RENDER_FORMAT_PDF)
        .value("JPEG", RAZORI_RENDER_FORMAT_JPEG)
        .value("WEBP", RAZORI_RENDER_FORMAT_WEBP)
        .value("TIFF", RAZORI_RENDER_FORMAT_TIFF);

    // Statuses by name, and their words.
    py::dict statuses;
    static const std::pair<const char*, RazoriRenderStatus> kStatuses[] = {
        {"OK", RAZORI_RENDER_OK},
        {"DAMAGED", RAZORI_RENDER_DAMAGED},
        {"NOT_A_PICTURE", RAZORI_RENDER_NOT_A_PICTURE},
        {"EMPTY_PICTURE", RAZORI_RENDER_EMPTY_PICTURE},
        {"CANNOT_READ", RAZORI_RENDER_CANNOT_READ},
        {"CANNOT_WRITE", RAZORI_RENDER_CANNOT_WRITE},
        {"TOO_LARGE", RAZORI_RENDER_TOO_LARGE},
        {"OUT_OF_MEMORY", RAZORI_RENDER_OUT_OF_MEMORY},
        {"BAD_ARGUMENT", RAZORI_RENDER_BAD_ARGUMENT},
        {"FAILED", RAZORI_RENDER_FAILED},
        {"UNSUPPORTED", RAZORI_RENDER_UNSUPPORTED},
    };
    for (const auto& [name, status] : kStatuses) statuses[name] = static_cast<int>(status);
    m.attr("STATUS") = statuses;
    // (rgb or -1, alpha) of a CSS colour; None when it is not one.
    m.def("parse_background", [](const std::string& text) -> std::optional<std::pair<int, int>> {
        RazoriRenderOptions o;
        razori_render_default_options(&o);
        if (!razori_render_parse_background(text.c_str(), &o)) return std::nullopt;
        return std::pair<int, int>{o.background, o.backgroundAlpha};
    });
    m.def("status_text", [](int status) {
        return std::string(razori_render_status_text(static_cast<RazoriRenderStatus>(status)));
    });

    py::class_<Options>(m, "Options")
        .def(py::init<>())
        .def_readwrite("format", &Options::format)
        .def_readwrite("dpi", &Options::dpi)
        .def_readwrite("scale", &Options::scale)
        .def_readwrite("background", &Options::background)
        .def_readwrite("background_alpha", &Options::backgroundAlpha)
        .def_readwrite("width", &Options::width)
        .def_readwrite("height", &Options::height)
        .def_readwrite("svg_glyphs", &Options::svgGlyphs)
        .def_readwrite("pdf_cairo", &Options::pdfCairo)
        .def_readwrite("extended", &Options::extended)
        .def_readwrite("max_pixels", &Options::maxPixels)
        .def_readwrite("max_memory", &Options::maxMemory)
        .def_readwrite("seconds", &Options::seconds)
        .def_readwrite("quality", &Options::quality);

    py::class_<Picture>(m, "Picture")
        .def_static("from_path", &Picture::FromPath, py::arg("path"), py::arg("file_id") = 0,
                    py::arg("index") = 0)
        .def_static("from_bytes", &Picture::FromBytes, py::arg("data"), py::arg("index") = 0)
        .def("source", &Picture::source)
        .def_property_readonly("status", &Picture::status)
        .def_property_readonly("message", &Picture::message)
        .def_property_readonly("warnings", &Picture::warnings)
        .def("info", &Picture::info)
        .def("render", &Picture::render)
        .def("render_file", &Picture::renderFile)
        .def("trace", &Picture::trace)
        .def("image_count", &Picture::imageCount)
        .def("image_info", &Picture::imageInfo)
        .def("image_pixels", &Picture::imagePixels)
        .def("image_data", &Picture::imageData);

    // (status, count) of the pictures a file or its bytes hold.
    m.def("count_path", [](const std::string& path) {
        size_t count = 0;
        RazoriRenderStatus s;
        {
            py::gil_scoped_release released;
            s = razori_picture_count_file(path.c_str(), &count);
        }
        return std::pair<int, size_t>{s, count};
    });
    m.def("count_bytes", [](const py::bytes& data) {
        std::string_view bytes = data;
        size_t count = 0;
        const RazoriRenderStatus s =
            razori_picture_count_memory(bytes.data(), bytes.size(), &count);
        return std::pair<int, size_t>{s, count};
    });
    m.def("book", &Book, py::arg("pictures"), py::arg("options"), py::arg("path"));
}
