// A small JSON reader for the host tests: enough for vdhost's output and moduleinfo.json
// (objects, arrays, strings with \uXXXX escapes of the BMP, numbers, true, false, null).
// Written apart from vdhost's writer so that a test does not read back what the same code wrote.
#pragma once

#include <cstdlib>
#include <string>
#include <vector>

namespace vdtest
{

// Parses a JSON text into a tree of Json values, each with a kind tag and the fields that belong
// to that kind. JsonReader runs a recursive descent: value picks the form from the next character,
// text decodes strings, and eat and word advance the shared position pos_. Errors do not throw but
// clear ok_, which is never set again, so parse should run once per reader, and ok() be checked
// before the tree is used.
struct Json
{
    enum class Kind
    {
        null,
        boolean,
        number,
        string,
        array,
        object
    };
    Kind kind = Kind::null;
    bool boolean = false;
    double number = 0.0;
    std::string string;
    std::vector<Json> array;
    // Runs parallel to values: keys[i] names values[i], so both must grow together.
    std::vector<std::string> keys; // an object's member names, in file order
    std::vector<Json> values;      // and their values

    // The member `key`, or a null value when there is none.
    const Json& operator[](const std::string& key) const
    {
        // Static, so the returned reference stays valid and lookups can be chained: with no "A"
        // member, m["A"]["B"] is again this null value. Where a name occurs twice, the loop below
        // returns the first.
        static const Json none;
        for (size_t i = 0; i < keys.size(); ++i)
        {
            if (keys[i] == key)
            {
                return values[i];
            }
        }
        return none;
    }
    // Throws std::out_of_range past the end, and for a value that is not an array, whose vector is
    // empty.
    const Json& operator[](size_t i) const { return array.at(i); }
    bool has(const std::string& key) const
    {
        for (const std::string& k : keys)
        {
            if (k == key)
            {
                return true;
            }
        }
        return false;
    }
};

class JsonReader
{
  public:
    // Copies the text into s_, so a temporary string may be passed.
    explicit JsonReader(const std::string& text) : s_(text) {}

    // The whole text as one value; ok() tells whether it was well-formed.
    Json parse()
    {
        Json v = value();
        space();
        // Anything but white space after the value is an error, so "{} x" fails.
        if (pos_ != s_.size())
        {
            ok_ = false;
        }
        return v;
    }
    bool ok() const { return ok_; }

  private:
    void space()
    {
        while (pos_ < s_.size() &&
               (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\r' || s_[pos_] == '\t'))
        {
            ++pos_;
        }
    }
    // Skips white space even when the character does not match, but consumes the character only on
    // a match, so callers can try one token after another.
    bool eat(char c)
    {
        space();
        if (pos_ < s_.size() && s_[pos_] == c)
        {
            ++pos_;
            return true;
        }
        return false;
    }
    bool word(const char* w)
    {
        const std::string t(w);
        // Matches a prefix only: for "truex" it takes "true", and the "x" left over fails at the
        // caller's next check. pos_ must not exceed the text's length, or compare throws; value
        // tests that before calling.
        if (s_.compare(pos_, t.size(), t) == 0)
        {
            pos_ += t.size();
            return true;
        }
        return false;
    }
    std::string text()
    {
        std::string out;
        if (!eat('"'))
        {
            ok_ = false;
            return out;
        }
        while (pos_ < s_.size() && s_[pos_] != '"')
        {
            char c = s_[pos_++];
            if (c != '\\')
            {
                out += c;
                continue;
            }
            if (pos_ >= s_.size())
            {
                break;
            }
            c = s_[pos_++];
            switch (c)
            {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case 'b':
                out += '\b';
                break;
            case 'f':
                out += '\f';
                break;
            case 'u':
            {
                const unsigned long u = std::strtoul(s_.substr(pos_, 4).c_str(), nullptr, 16);
                pos_ += 4;
                if (u < 0x80)
                {
                    out += static_cast<char>(u);
                }
                else if (u < 0x800)
                {
                    out += static_cast<char>(0xC0 | (u >> 6));
                    out += static_cast<char>(0x80 | (u & 0x3F));
                }
                else
                {
                    out += static_cast<char>(0xE0 | (u >> 12));
                    out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (u & 0x3F));
                }
                break;
            }
            default:
                out += c; // \" \\ \/
            }
        }
        // The loop ended without a closing quote. The step below then leaves pos_ beyond the end,
        // which space, eat and value allow for by testing it before they read.
        if (pos_ >= s_.size())
        {
            ok_ = false;
        }
        ++pos_;
        return out;
    }
    Json value()
    {
        Json v;
        space();
        if (pos_ >= s_.size())
        {
            ok_ = false;
            return v;
        }
        const char c = s_[pos_];
        if (c == '{')
        {
            ++pos_;
            v.kind = Json::Kind::object;
            if (eat('}'))
            {
                return v;
            }
            // Expects a member after each comma, so a trailing comma fails: text finds no opening
            // quote and clears ok_. Testing ok_ in the condition stops the loop at the first error
            // inside a member.
            do
            {
                std::string key = text();
                if (!eat(':'))
                {
                    ok_ = false;
                    return v;
                }
                v.keys.push_back(key);
                v.values.push_back(value());
            } while (ok_ && eat(','));
            if (!eat('}'))
            {
                ok_ = false;
            }
        }
        else if (c == '[')
        {
            ++pos_;
            v.kind = Json::Kind::array;
            if (eat(']'))
            {
                return v;
            }
            do
            {
                v.array.push_back(value());
            } while (ok_ && eat(','));
            if (!eat(']'))
            {
                ok_ = false;
            }
        }
        else if (c == '"')
        {
            v.kind = Json::Kind::string;
            v.string = text();
        }
        else if (word("true"))
        {
            v.kind = Json::Kind::boolean;
            v.boolean = true;
        }
        else if (word("false"))
        {
            v.kind = Json::Kind::boolean;
        }
        else if (word("null"))
        {
            v.kind = Json::Kind::null;
        }
        else
        {
            char* end = nullptr;
            v.number = std::strtod(s_.c_str() + pos_, &end);
            // strtod consumed nothing, so no number starts here; unknown words and stray
            // punctuation end up in this branch as well.
            if (end == s_.c_str() + pos_)
            {
                ok_ = false;
                return v;
            }
            v.kind = Json::Kind::number;
            pos_ = static_cast<size_t>(end - s_.c_str());
        }
        return v;
    }

    std::string s_;
    size_t pos_ = 0;
    bool ok_ = true;
};

} // namespace vdtest
