// SPDX-License-Identifier: Apache-2.0
#include "protocol/Result.h"

#include "protocol/Encoding.h"
#include "protocol/Reply.h"

namespace Halvek {

THalvekResult NetworkFailure() {
    // Fields in declaration order: not successful, code "000", the failure message, empty detail,
    // not cancelled.
    return THalvekResult{false, std::string(kNetworkFailureCode), "网络连接失败", {}, false};
}

THalvekResult CheckResult(std::string_view body) {
    try {
        // Unlike ReadOwnReply, the body is form-URL-decoded first; a broken "%" escape counts as a
        // network failure.
        const auto text = FormUrlDecode(body);
        if (!text) {
            return NetworkFailure();
        }
        const auto envelope = ParseEnvelope(*text);
        if (!envelope) {
            return NetworkFailure();
        }
        THalvekResult result;
        result.success = ReadBool(*envelope, "success");
        if (result.success) {
            // A success carries nothing else: code, message and detail stay empty.
            return result;
        }
        const Json& error = ReadObject(*envelope, "error");
        result.code = ReadText(error, "code");
        result.message = ReadText(error, "message");
        if (const auto validates = error.find("validates"); validates != error.end()) {
            if (!validates->is_object()) {
                throw ReplyError("validates is not an object");
            }
            // Example: {"plate_number":["a","b"]} gives the detail "\r\n\r\na\r\nb".
            result.detail = "\r\n";
            for (const auto& [field, lines] : validates->items()) {
                // A field whose value is not an array is skipped, while a non-string line inside
                // an array rejects the whole reply.
                if (!lines.is_array()) {
                    continue;
                }
                for (const auto& line : lines) {
                    if (!line.is_string()) {
                        throw ReplyError("validation line is not a string");
                    }
                    result.detail += "\r\n";
                    result.detail += line.get_ref<const std::string&>();
                }
            }
        }
        return result;
    } catch (const std::exception&) {
        return NetworkFailure();
    }
}

std::string ErrorText(const THalvekResult& result, bool withDetail) {
    std::string text = result.message + "[错误代码:" + result.code + "]";
    // For "000" and "102" the detail is never appended, even when withDetail is set; their hints
    // take its place.
    if (result.code == kNetworkFailureCode) {
        text += "\r\n\r\n请检查本机网络链接是否正常!\r\n或者请联系客服协助解决!";
    } else if (result.code == kClockFailureCode) {
        text += "\r\n\r\n请检查本机系统时间是否正确!";
    } else if (withDetail) {
        text += result.detail;
    }
    return text;
}

} // namespace Halvek
