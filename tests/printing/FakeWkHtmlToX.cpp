// A stand-in for the wkhtmltox library with its eleven entry points: it records every call in the file named
// by MORVEK_FAKE_WKHTMLTOX_LOG and writes a small complete PDF to the "out" setting. MORVEK_FAKE_WKHTMLTOX_INIT
// sets what the init call answers. Built with LEAVE_OUT_CONVERT it lacks one entry point.
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace {

struct Settings
{
    std::map<std::string, std::string> values;
};

struct Converter
{
    // Borrowed, not owned: the settings must outlive the convert call, which reads "out" from
    // them.
    Settings* global = nullptr;
    std::vector<Settings*> objects;
};

// The file is opened and closed for each line, so the log holds the calls made so far even if the
// process ends abruptly. Without the variable nothing is logged and the calls work as usual.
void record(const std::string& line)
{
    const char* path = std::getenv("MORVEK_FAKE_WKHTMLTOX_LOG");
    if (!path)
        return;
    if (FILE* f = std::fopen(path, "a")) {
        std::fputs(line.c_str(), f);
        std::fputc('\n', f);
        std::fclose(f);
    }
}

} // namespace

// C linkage keeps the plain names that a lookup by symbol needs; default visibility exports them
// even in a build that hides symbols.
#define EXPORTED extern "C" __attribute__((visibility("default")))

EXPORTED int wkhtmltopdf_init(int useGraphics)
{
    record("init " + std::to_string(useGraphics));
    const char* answer = std::getenv("MORVEK_FAKE_WKHTMLTOX_INIT");
    // Text that is not a number gives 0.
    return answer ? std::atoi(answer) : 1;
}

EXPORTED Settings* wkhtmltopdf_create_global_settings()
{
    return new Settings;
}

EXPORTED int wkhtmltopdf_set_global_setting(Settings* s, const char* name, const char* value)
{
    record(std::string("global ") + name + "=" + value);
    s->values[name] = value;
    return 1;
}

EXPORTED Settings* wkhtmltopdf_create_object_settings()
{
    return new Settings;
}

EXPORTED int wkhtmltopdf_set_object_setting(Settings* s, const char* name, const char* value)
{
    record(std::string("object ") + name + "=" + value);
    s->values[name] = value;
    return 1;
}

EXPORTED Converter* wkhtmltopdf_create_converter(Settings* global)
{
    auto* c = new Converter;
    c->global = global;
    return c;
}

EXPORTED void wkhtmltopdf_add_object(Converter* c, Settings* object, const char* data)
{
    // Logs whether data was passed, not its content.
    record(std::string("add ") + (data ? "data" : "nil"));
    c->objects.push_back(object);
}

#ifndef LEAVE_OUT_CONVERT
EXPORTED int wkhtmltopdf_convert(Converter* c)
{
    // Logged before the file is opened, so a convert that fails and returns 0 still shows up, with
    // its number of objects.
    record("convert " + std::to_string(c->objects.size()));
    FILE* f = std::fopen(c->global->values["out"].c_str(), "wb");
    if (!f)
        return 0;
    std::fputs("%PDF-1.4\n1 0 obj << /Type /Catalog >> endobj\ntrailer << /Root 1 0 R >>\n%%EOF\n", f);
    std::fclose(f);
    return 1;
}
#endif

EXPORTED void wkhtmltopdf_destroy_converter(Converter* c)
{
    record("destroy converter");
    // Frees the converter alone; its global and object settings have their own destroy calls.
    delete c;
}

EXPORTED void wkhtmltopdf_destroy_global_settings(Settings* s)
{
    record("destroy global");
    delete s;
}

EXPORTED void wkhtmltopdf_destroy_object_settings(Settings* s)
{
    record("destroy object");
    delete s;
}
