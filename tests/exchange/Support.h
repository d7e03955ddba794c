// SPDX-License-Identifier: Apache-2.0
#pragma once

#include "service/Cars.h"
#include "service/Company.h"
#include "tests/support/ServerProcess.h"
#include "tests/support/TestCore.h"
#include "vehicle/Catalogue.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <filesystem>
#include <string>
#include <unistd.h>

// Accounts, vehicles and files for the exchange tests.
namespace zentra::test {

// Signs up a new company on its own mobile (the server texts one code a
// minute per mobile) and logs in as it; the fleet is loaded, empty.
inline std::string SignUp(const ServerProcess& server, const std::string& user, const std::string& mobile) {
    core.fleet.logOut();
    EXPECT_TRUE(core.session.verify(Halvek::kVerifyAccess, "", "").success);
    EXPECT_TRUE(core.session.requestCaptcha(mobile).success);
    const std::string code = server.lastCodeTo(mobile);
    const Halvek::THalvekResult registered = core.session.registerUser(user, "pw-" + user, "公司" + user, mobile, code);
    EXPECT_TRUE(registered.success) << registered.code << registered.message << registered.detail;
    EXPECT_TRUE(core.session.verify(Halvek::kVerifyUser, user, "pw-" + user).success);
    core.list();
    return mobile;
}

// The demo account, logged in, its fleet loaded.
inline std::string LogInDemo() {
    core.fleet.logOut();
    EXPECT_TRUE(core.session.verify(Halvek::kVerifyUser, "demo", "demo123").success);
    const std::string account = core.session.account()->register_contact_number;
    core.list();
    return account;
}

// Catalogue names a valid row uses.
inline std::string ModelName(int group, std::size_t entry = 0) {
    return std::string(Zentra::ModelGroupEntries(group)[entry].name);
}

// A plain vehicle every rule and the service accept.
inline Halvek::TCar ValidCar(const std::string& account, const std::string& plate, const std::string& mobile) {
    Halvek::TCar car;
    car.register_contact_number = account;
    car.plate_number = plate;
    car.locate_number = mobile;
    car.driver_name = "老车";
    car.driver_gender = "男";
    car.model_1 = Zentra::ModelGroupEntries(1)[0].code;
    car.model_2 = Zentra::ModelGroupEntries(2)[0].code;
    car.length = "6.8";
    car.tonnage = "10";
    return car;
}

// A file in this test run's own temporary folder, which goes when the run
// ends.
inline std::filesystem::path Scratch(const std::string& name) {
    struct Folder {
        std::filesystem::path path =
            std::filesystem::temp_directory_path() / ("zentra-exchange-" + std::to_string(::getpid()));
        ~Folder() {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    };
    static const Folder folder;
    std::filesystem::create_directories(folder.path);
    return folder.path / name;
}

inline std::string ToGbk(const std::string& utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    std::string out(utf8.size() * 2 + 4, '\0');
    char* in = const_cast<char*>(utf8.data());
    std::size_t inLeft = utf8.size();
    char* o = out.data();
    std::size_t outLeft = out.size();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    out.resize(out.size() - outLeft);
    return out;
}

} // namespace zentra::test
