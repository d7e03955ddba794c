// SPDX-License-Identifier: Apache-2.0
#include "server/Failures.h"

#include "protocol/Result.h"

#include <algorithm>

namespace Halvek::Server {

// Every enumerator except Internal returns from its case; Internal, and any value outside the
// enumeration, reaches the 500 text at the end.
FailureText Describe(Failure failure) {
    switch (failure) {
    case Failure::UnknownPath:
        return {"100", "请求的接口不存在"};
    case Failure::BadSignature:
        return {"101", "请求签名错误"};
    case Failure::ClockSkew:
        return {"102", "请求时间与服务器时间相差过大"};
    case Failure::BadToken:
        // Code 103 is taken from kNotLoggedInCode instead of being written here, so it cannot
        // differ from the code that constant carries.
        return {kNotLoggedInCode, "登录已失效,请重新登录"};
    case Failure::UnknownKey:
        return {"104", "应用标识无效"};
    case Failure::BadItems:
        return {"105", "请求参数不完整或格式错误"};
    case Failure::AccountMismatch:
        return {"106", "联系电话与登录账户不符"};
    case Failure::WrongLogin:
        return {"201", "用户名或密码错误"};
    case Failure::LoginTaken:
        return {"202", "该用户名已被注册"};
    case Failure::BadCaptcha:
        return {"203", "验证码错误或已过期"};
    case Failure::BadRegistration:
        return {"204", "注册信息填写有误"};
    case Failure::CaptchaTooSoon:
        return {"205", "验证码发送过于频繁,请60秒后再试"};
    case Failure::CaptchaLimit:
        return {"206", "该手机号今日获取验证码次数已达上限,请明天再试"};
    case Failure::TooManyLogins:
        return {"207", "登录失败次数过多,请稍后再试"};
    case Failure::TooManyCodes:
        return {"208", "验证码错误次数过多,请稍后再试"};
    case Failure::TooManyRequests:
        return {"209", "请求过于频繁,请稍后再试"};
    case Failure::BadVehicle:
        return {"301", "车辆信息填写有误"};
    case Failure::NoSuchVehicle:
        return {"302", "车辆不存在"};
    case Failure::LowBalance:
        return {"401", "账户余额不足,请充值"};
    case Failure::NotAuthorised:
        return {"402", "该车辆未开通定位,请先发送定位授权短信"};
    case Failure::Internal:
        break;
    }
    return {"500", "服务器内部错误,请稍后再试"};
}

Refusal WaitRefusal(Failure failure, std::chrono::steady_clock::duration wait) {
    Refusal refusal(failure);
    // Rounded up to whole minutes with a floor of 1: 61 s gives 2, 60 s gives 1, and zero or a
    // negative wait gives 1.
    const auto minutes = std::max<std::chrono::minutes::rep>(1, std::chrono::ceil<std::chrono::minutes>(wait).count());
    std::string message(Describe(failure).message);
    constexpr std::string_view kLater = "稍后";
    // Only the first "稍后" is replaced; for a failure whose text lacks it, the table text is still
    // copied into message unchanged.
    if (const std::size_t at = message.find(kLater); at != std::string::npos)
        message.replace(at, kLater.size(), " " + std::to_string(minutes) + " 分钟后");
    refusal.message = std::move(message);
    return refusal;
}

} // namespace Halvek::Server
