// tools/vdhost/json.h: a small JSON writer for vdhost's machine-readable output.
//
// Pretty-printed with two-space indents, keys in the order they are written, strings escaped
// per RFC 8259 (the output is also valid JSON5, the moduleinfo.json format).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vdhost
{

class JsonWriter
{
  public:
    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }
    void key(const std::string& name);

    void value(const std::string& s);
    void value(const char* s) { value(std::string(s)); }
    void value(bool b) { scalar(b ? "true" : "false"); }
    void value(int64_t n) { scalar(std::to_string(n)); }
    void value(double d); // shortest text that reads back to the same double; null if not finite

    // A key and its value in one call.
    template <typename T> void field(const std::string& name, const T& v)
    {
        key(name);
        value(v);
    }

    const std::string& text() const { return out_; }

  private:
    void open(char bracket);
    void close(char bracket);
    void scalar(const std::string& text);
    void beforeValue();
    void newline();

    std::string out_;
    std::vector<bool> empty_; // per open container: nothing written in it yet
    bool afterKey_ = false;
};

std::string jsonQuote(const std::string& s);

} // namespace vdhost
