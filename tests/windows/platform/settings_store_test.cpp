// The settings store on the registry of the wine prefix, under a company key of the tests' own that
// each test removes before and after it runs.
#include "platform/windows/WindowsSettingsStore.h"
#include "platform/windows/WindowsText.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kCompany = "Pellacore Tests";
constexpr const wchar_t* kCompanyKey = L"Software\\Pellacore Tests";

class SettingsStoreOnRegistry : public ::testing::Test {
protected:
    // A run that stopped half-way may have left the key behind.
    void SetUp() override { RegDeleteTreeW(HKEY_CURRENT_USER, kCompanyKey); }
    void TearDown() override { RegDeleteTreeW(HKEY_CURRENT_USER, kCompanyKey); }

    // The raw value as the registry holds it: its type and bytes; nothing when it is absent.
    static std::optional<std::pair<DWORD, std::vector<uint8_t>>> RawValue(const std::wstring& key,
                                                                          const std::wstring& entry)
    {
        DWORD type = 0;
        DWORD size = 0;
        if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), entry.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type, nullptr,
                         &size) != ERROR_SUCCESS)
            return std::nullopt;
        std::vector<uint8_t> bytes(size);
        if (RegGetValueW(HKEY_CURRENT_USER, key.c_str(), entry.c_str(), RRF_RT_ANY | RRF_NOEXPAND, &type,
                         bytes.data(), &size) != ERROR_SUCCESS)
            return std::nullopt;
        bytes.resize(size);
        return std::make_pair(type, bytes);
    }

    static void SetRaw(const std::wstring& key, const std::wstring& entry, DWORD type,
                       const std::vector<uint8_t>& bytes)
    {
        HKEY opened = nullptr;
        ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &opened,
                                  nullptr),
                  ERROR_SUCCESS);
        const LSTATUS status =
            RegSetValueExW(opened, entry.c_str(), 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
        RegCloseKey(opened);
        ASSERT_EQ(status, ERROR_SUCCESS);
    }

    WindowsSettingsStore store{kCompany, "Updater"};
    const std::wstring sectionKey = L"Software\\Pellacore Tests\\Updater\\Settings";
};

std::vector<uint8_t> LittleEndian(uint32_t value)
{
    return {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value >> 16),
            static_cast<uint8_t>(value >> 24)};
}

TEST_F(SettingsStoreOnRegistry, WrittenValueIsADoubleWordReadBack)
{
    EXPECT_EQ(store.SectionKey("Settings"), "Software\\Pellacore Tests\\Updater\\Settings");
    for (const int32_t value : {7, 0, -1, INT32_MAX, INT32_MIN, 12}) {
        SCOPED_TRACE(value);
        SystemError error;
        EXPECT_TRUE(store.WriteInt("Settings", "ComPort", value, error)) << error.Details();
        EXPECT_EQ(error.code, 0) << error.Details();
        EXPECT_EQ(store.ReadInt("Settings", "ComPort"), value);
        // Kept as the registry's own integer, as earlier versions of the program read it.
        const auto raw = RawValue(sectionKey, L"ComPort");
        ASSERT_TRUE(raw);
        EXPECT_EQ(raw->first, static_cast<DWORD>(REG_DWORD));
        EXPECT_EQ(raw->second, LittleEndian(static_cast<uint32_t>(value)));
    }
    // Another entry and another section stand apart.
    SystemError error;
    EXPECT_TRUE(store.WriteInt("Window", "ComPort", 3, error)) << error.Details();
    EXPECT_EQ(store.ReadInt("Settings", "ComPort"), 12);
    EXPECT_EQ(store.ReadInt("Window", "ComPort"), 3);
    EXPECT_EQ(store.ReadInt("Settings", "Other"), std::nullopt);
}

TEST_F(SettingsStoreOnRegistry, AbsentValueIsNothing)
{
    EXPECT_EQ(store.ReadInt("Settings", "ComPort"), std::nullopt);   // no company key at all
    SetRaw(L"Software\\Pellacore Tests\\Updater", L"ComPort", REG_DWORD, LittleEndian(4));
    EXPECT_EQ(store.ReadInt("Settings", "ComPort"), std::nullopt);   // beside the section, not in it
    SetRaw(sectionKey, L"Other", REG_DWORD, LittleEndian(4));
    EXPECT_EQ(store.ReadInt("Settings", "ComPort"), std::nullopt);   // the section without the entry
    WindowsSettingsStore otherApplication(kCompany, "Other");
    EXPECT_EQ(otherApplication.ReadInt("Settings", "Other"), std::nullopt);
}

TEST_F(SettingsStoreOnRegistry, ValueOfAnotherTypeOrSizeReadsAsAbsent)
{
    struct Case {
        const char* what;
        DWORD type;
        std::vector<uint8_t> bytes;
        std::optional<int32_t> read;
    };
    const std::wstring three = L"3";
    const std::vector<uint8_t> text(reinterpret_cast<const uint8_t*>(three.c_str()),
                                    reinterpret_cast<const uint8_t*>(three.c_str() + three.size() + 1));
    const Case cases[] = {
        {"double word", REG_DWORD, LittleEndian(5), 5},
        {"text", REG_SZ, text, std::nullopt},
        {"quad word", REG_QWORD, {3, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
        {"four binary bytes", REG_BINARY, LittleEndian(3), std::nullopt},
        {"big-endian double word", REG_DWORD_BIG_ENDIAN, {0, 0, 0, 3}, std::nullopt},
        {"double word of two bytes", REG_DWORD, {3, 0}, std::nullopt},
        {"double word of no bytes", REG_DWORD, {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetRaw(sectionKey, L"ComPort", c.type, c.bytes);
        EXPECT_EQ(store.ReadInt("Settings", "ComPort"), c.read);
    }
    // A write puts a double word in the place of what was there.
    SystemError error;
    EXPECT_TRUE(store.WriteInt("Settings", "ComPort", 9, error)) << error.Details();
    EXPECT_EQ(store.ReadInt("Settings", "ComPort"), 9);
}

TEST_F(SettingsStoreOnRegistry, NamesBeyondAsciiReachTheRegistryAsTheyAre)
{
    // The company key lies below the tests' own, so that it is removed with it.
    WindowsSettingsStore unicode("Pellacore Tests\\T\xC3\xB6lvenm\xC3\xA4rk",
                                 "\xD0\x9F\xD1\x80\xD0\xBE\xD1\x88\xD0\xB8\xD0\xB2\xD0\xBA\xD0\xB0");
    const std::string section = "Einstellungen \xC3\x9F \xE2\x82\xAC";
    const std::string entry = "Anschlu\xC3\x9F \xE5\x9B\xBA\xE4\xBB\xB6";
    SystemError error;
    EXPECT_TRUE(unicode.WriteInt(section, entry, 17, error)) << error.Details();
    EXPECT_EQ(unicode.ReadInt(section, entry), 17);

    // The keys and the value carry the same characters in UTF-16, not bytes of a code page.
    const auto raw = RawValue(L"Software\\Pellacore Tests\\T\u00F6lvenm\u00E4rk\\"
                              L"\u041F\u0440\u043E\u0448\u0438\u0432\u043A\u0430\\Einstellungen \u00DF \u20AC",
                              L"Anschlu\u00DF \u56FA\u4EF6");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->first, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(raw->second, LittleEndian(17));
}

// Below a volatile key the registry makes no lasting one, which is what the store asks for.
TEST_F(SettingsStoreOnRegistry, WriteThatFailsNamesTheValueAndTheReason)
{
    HKEY volatileKey = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Pellacore Tests\\Updater", 0, nullptr,
                              REG_OPTION_VOLATILE, KEY_ALL_ACCESS, nullptr, &volatileKey, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(volatileKey);

    SystemError error;
    EXPECT_FALSE(store.WriteInt("Settings", "ComPort", 3, error));
    EXPECT_EQ(error.code, ERROR_CHILD_MUST_BE_VOLATILE) << error.Details();
    EXPECT_EQ(error.reason, "Cannot write the setting: " + SystemMessage(ERROR_CHILD_MUST_BE_VOLATILE) +
                                " (HKEY_CURRENT_USER\\Software\\Pellacore Tests\\Updater\\Settings\\ComPort)");
    EXPECT_EQ(store.ReadInt("Settings", "ComPort"), std::nullopt);
}

}  // namespace
