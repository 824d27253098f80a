#pragma once

// How to reach the maker, as the about window shows it and as failure messages repeat it. One place,
// so every text a person reads gives the same numbers and addresses.
inline constexpr const char* kContactMakerName = "Tolvenmark Systems, Inc.";
inline constexpr const char* kContactPhone = "(503) 555-0147";
inline constexpr const char* kContactFax = "(503) 555-0148";
inline constexpr const char* kContactHours = "Mon - Fri, 8:00 AM - 5:00 PM PT";
// The postal address, one entry per line, first line first.
inline constexpr const char* kContactAddressLines[3] = {
    "Tolvenmark Systems, Inc.",
    "2210 NW Quarry Ridge Drive",
    "Hillsboro, OR 97124",
};
// Without a scheme: the about window's link adds "http://".
inline constexpr const char* kContactWebAddress = "www.tolvenmark.com";
inline constexpr const char* kContactSalesEmail = "sales@tolvenmark.com";
inline constexpr const char* kContactSupportEmail = "support@tolvenmark.com";
