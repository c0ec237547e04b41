#include "tools/update-server/content.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace upd {

bool ReadContentFile(const std::string& path, std::string* bytes) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    *bytes = s.str();
    return true;
}

bool LoadManifest(const std::string& dir, Json::Value* manifest, std::string* error) {
    std::string text;
    std::string path = dir + "/manifest.json";
    if (!ReadContentFile(path, &text)) {
        *error = "cannot read " + path;
        return false;
    }
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    if (!reader->parse(text.data(), text.data() + text.size(), manifest, &errors) || !manifest->isObject()) {
        *error = path + ": not a JSON object: " + errors;
        return false;
    }
    const char* objects[] = {"latest", "updates", "downloader"};
    for (const char* key : objects) {
        if (manifest->isMember(key) && !(*manifest)[key].isObject()) {
            *error = path + ": \"" + key + "\" must be an object";
            return false;
        }
    }
    if (manifest->isMember("models") && !(*manifest)["models"].isArray()) {
        *error = path + ": \"models\" must be an array";
        return false;
    }
    if (manifest->isMember("id_type")) {
        const Json::Value& t = (*manifest)["id_type"];
        if (!t.isString() || (t.asString() != "string" && t.asString() != "number")) {
            *error = path + ": \"id_type\" must be \"string\" or \"number\"";
            return false;
        }
    }
    return true;
}

Json::Value WithIdType(const Json::Value& answer, const std::string& idType) {
    if (idType.empty() || !answer.isObject() || !answer.isMember("id")) return answer;
    Json::Value out = answer;
    const Json::Value& id = answer["id"];
    if (idType == "string" && id.isIntegral()) {
        out["id"] = id.isInt64() ? std::to_string(id.asInt64()) : std::to_string(id.asUInt64());
    } else if (idType == "number" && id.isString()) {
        const std::string text = id.asString();
        bool digits = !text.empty() && text.size() <= 18;
        for (char c : text) digits = digits && c >= '0' && c <= '9';
        if (digits) out["id"] = (Json::Int64)std::stoll(text);
    }
    return out;
}

std::string ContentPath(const std::string& dir, const std::string& relative) {
    std::string rel = relative;
    while (!rel.empty() && rel[0] == '/') rel.erase(0, 1);
    if (rel.empty()) return "";
    fs::path p(rel);
    if (p.is_absolute() || p.has_root_name()) return "";
    for (const fs::path& part : p) {
        if (part == "..") return "";
    }
    for (unsigned char c : rel) {
        if (c < 0x20 || c == '\\') return "";
    }
    return dir + "/" + rel;
}

Json::Value WithBase(const Json::Value& value, const std::string& base) {
    if (value.isString()) {
        std::string s = value.asString();
        for (size_t at = s.find("{base}"); at != std::string::npos; at = s.find("{base}", at + base.size())) {
            s.replace(at, 6, base);
        }
        return Json::Value(s);
    }
    if (value.isArray()) {
        Json::Value out(Json::arrayValue);
        for (const Json::Value& v : value) out.append(WithBase(v, base));
        return out;
    }
    if (value.isObject()) {
        Json::Value out(Json::objectValue);
        for (const std::string& key : value.getMemberNames()) out[key] = WithBase(value[key], base);
        return out;
    }
    return value;
}

std::string JsonText(const Json::Value& value) {
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "  ";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value) + "\n";
}

}  // namespace upd
