// The port list on the registry of the wine prefix: each test adds values of its own under
// HKEY_LOCAL_MACHINE\HARDWARE\DEVICEMAP\SERIALCOMM beside wine's, and removes them again. The value
// names are device objects no driver makes (\Device\PellacoreTest...), the ports numbers no one uses.
#include "platform/windows/WindowsSerialPortList.h"
#include "serial/PortTable.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cwchar>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kSerialCommKey = L"HARDWARE\\DEVICEMAP\\SERIALCOMM";
// Every value a test adds is named with this prefix; what a stopped run left is found by it.
constexpr const wchar_t* kTestValuePrefix = L"\\Device\\PellacoreTest";

// The test's values, name -> data, as UTF-8.
using Values = std::map<std::string, std::string>;

class PortListOnRegistry : public ::testing::Test {
protected:
    void SetUp() override
    {
        // HARDWARE lives in memory only, so SERIALCOMM must be volatile when this makes it.
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSerialCommKey, 0, nullptr, REG_OPTION_VOLATILE,
                                  KEY_QUERY_VALUE | KEY_SET_VALUE, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        RemoveTestValues();
    }
    void TearDown() override
    {
        list.Close();
        if (key) {
            RemoveTestValues();
            RegCloseKey(key);
        }
    }

    void RemoveTestValues()
    {
        std::vector<std::wstring> names;
        for (DWORD index = 0;; ++index) {
            wchar_t name[16384];
            DWORD length = 16384;
            if (RegEnumValueW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
            if (wcsncmp(name, kTestValuePrefix, wcslen(kTestValuePrefix)) == 0) names.emplace_back(name, length);
        }
        for (const std::wstring& name : names) RegDeleteValueW(key, name.c_str());
    }

    void Add(const std::wstring& name, const std::wstring& data)
    {
        ASSERT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                                 static_cast<DWORD>((data.size() + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }

    // Every value the list gives, read with the program's capacities, until the first that is not
    // read; the test's own by name, and the index where each was found.
    Values ReadTestValues(std::map<std::string, int>* indexes = nullptr)
    {
        Values values;
        std::string name, data;
        int index = 0;
        int status = 0;
        for (; (status = list.ReadValue(index, name, data, kPortValueNameCapacity, kPortValueDataCapacity)) == 0;
             ++index) {
            if (name.rfind("\\Device\\PellacoreTest", 0) != 0) continue;
            values[name] = data;
            if (indexes) (*indexes)[name] = index;
        }
        EXPECT_EQ(status, ERROR_NO_MORE_ITEMS) << "at index " << index;
        return values;
    }

    HKEY key = nullptr;
    WindowsSerialPortList list;
};

TEST_F(PortListOnRegistry, EnumerationGivesTheValuesAndDescribeNamesTheirDevices)
{
    Add(L"\\Device\\PellacoreTest0", L"COM201");
    Add(L"\\Device\\PellacoreTest1", L"com202");
    Add(L"\\Device\\PellacoreTest Pr\u00FCfger\u00E4t \u03A9", L"COM203");

    ASSERT_TRUE(list.Open());
    EXPECT_EQ(ReadTestValues(), (Values{{"\\Device\\PellacoreTest0", "COM201"},
                                        {"\\Device\\PellacoreTest1", "com202"},
                                        {"\\Device\\PellacoreTest Pr\xC3\xBC" "fger\xC3\xA4t \xCE\xA9", "COM203"}}));
    list.Close();

    // Describe answers from the values read, after the list is closed too; wine has no Ports class
    // to add a friendly name from.
    struct Case {
        int port;
        std::string description;
    };
    const Case cases[] = {
        {201, "\\Device\\PellacoreTest0"},
        {202, "\\Device\\PellacoreTest1"},   // the data's letter case does not matter
        {203, "\\Device\\PellacoreTest Pr\xC3\xBC" "fger\xC3\xA4t \xCE\xA9"},
        {204, ""},
        {20, ""},
        {2010, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(list.Describe(c.port), c.description) << "COM" << c.port;

    // A closed list reads nothing.
    std::string name, data;
    EXPECT_EQ(list.ReadValue(0, name, data, kPortValueNameCapacity, kPortValueDataCapacity), ERROR_INVALID_HANDLE);
}

// RegEnumValueW counts the terminator in both capacities; the data of a value written without one
// still fits a buffer of its own length, as the spare character holds the terminator.
TEST_F(PortListOnRegistry, ValueThatDoesNotFitTheCapacityIsMoreData)
{
    struct Case {
        const char* what;
        std::wstring name;
        std::wstring data;
        bool dataTerminated;
        int status;
    };
    const std::wstring prefix = kTestValuePrefix;
    const size_t nameFits = kPortValueNameCapacity - 1;
    const size_t dataFits = kPortValueDataCapacity - 1;
    const Case cases[] = {
        {"name of capacity - 1", prefix + std::wstring(nameFits - prefix.size(), L'n'), L"COM204", true, 0},
        {"name of capacity", prefix + std::wstring(nameFits + 1 - prefix.size(), L'n'), L"COM204", true,
         ERROR_MORE_DATA},
        {"data of capacity - 1", prefix + L"Data", std::wstring(dataFits, L'd'), true, 0},
        {"data of capacity", prefix + L"Data", std::wstring(dataFits + 1, L'd'), true, ERROR_MORE_DATA},
        {"unterminated data of capacity", prefix + L"Data", std::wstring(dataFits + 1, L'd'), false, 0},
        {"unterminated data of capacity + 1", prefix + L"Data", std::wstring(dataFits + 2, L'd'), false,
         ERROR_MORE_DATA},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RemoveTestValues();
        // The registry adds a terminator left out of the count when one follows in memory; a character
        // that is none keeps it out.
        const std::wstring stored = c.dataTerminated ? c.data : c.data + L'!';
        const DWORD bytes = static_cast<DWORD>((c.data.size() + (c.dataTerminated ? 1 : 0)) * sizeof(wchar_t));
        ASSERT_EQ(RegSetValueExW(key, c.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(stored.c_str()), bytes),
                  ERROR_SUCCESS);

        // Where the value is, found with room to spare.
        ASSERT_TRUE(list.Open());
        int index = -1;
        std::string name, data;
        for (int i = 0; list.ReadValue(i, name, data, 16384, 16384) == 0; ++i)
            if (name.rfind("\\Device\\PellacoreTest", 0) == 0) index = i;
        ASSERT_GE(index, 0);

        EXPECT_EQ(list.ReadValue(index, name, data, kPortValueNameCapacity, kPortValueDataCapacity), c.status);
        if (c.status == 0) {
            EXPECT_EQ(name.size(), c.name.size());
            EXPECT_EQ(data, std::string(c.data.begin(), c.data.end()));
        }
        list.Close();
    }
}

}  // namespace
