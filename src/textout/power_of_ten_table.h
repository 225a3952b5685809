// Powers of ten for the shortest-digit search, as 64-bit fixed-point significands.
#pragma once

#include <cstdint>

namespace fluxcal {

// Entry e - smallest_scaled_power holds g(e) = 10^e * 2^(63 - floor(log2 10^e)), which lies in
// [2^63, 2^64). From 10^0 to 10^27 the product is an integer and g is exact; every other entry
// is rounded up to the next integer, so that a scaled value is never underestimated.
inline constexpr int smallest_scaled_power = -31;
inline constexpr int largest_scaled_power = 45;

inline constexpr std::uint64_t scaled_powers_of_ten[] = {
    0x81CEB32C4B43FCF5,  // 10^-31
    0xA2425FF75E14FC32,  // 10^-30
    0xCAD2F7F5359A3B3F,  // 10^-29
    0xFD87B5F28300CA0E,  // 10^-28
    0x9E74D1B791E07E49,  // 10^-27
    0xC612062576589DDB,  // 10^-26
    0xF79687AED3EEC552,  // 10^-25
    0x9ABE14CD44753B53,  // 10^-24
    0xC16D9A0095928A28,  // 10^-23
    0xF1C90080BAF72CB2,  // 10^-22
    0x971DA05074DA7BEF,  // 10^-21
    0xBCE5086492111AEB,  // 10^-20
    0xEC1E4A7DB69561A6,  // 10^-19
    0x9392EE8E921D5D08,  // 10^-18
    0xB877AA3236A4B44A,  // 10^-17
    0xE69594BEC44DE15C,  // 10^-16
    0x901D7CF73AB0ACDA,  // 10^-15
    0xB424DC35095CD810,  // 10^-14
    0xE12E13424BB40E14,  // 10^-13
    0x8CBCCC096F5088CC,  // 10^-12
    0xAFEBFF0BCB24AAFF,  // 10^-11
    0xDBE6FECEBDEDD5BF,  // 10^-10
    0x89705F4136B4A598,  // 10^-9
    0xABCC77118461CEFD,  // 10^-8
    0xD6BF94D5E57A42BD,  // 10^-7
    0x8637BD05AF6C69B6,  // 10^-6
    0xA7C5AC471B478424,  // 10^-5
    0xD1B71758E219652C,  // 10^-4
    0x83126E978D4FDF3C,  // 10^-3
    0xA3D70A3D70A3D70B,  // 10^-2
    0xCCCCCCCCCCCCCCCD,  // 10^-1
    0x8000000000000000,  // 10^0
    0xA000000000000000,  // 10^1
    0xC800000000000000,  // 10^2
    0xFA00000000000000,  // 10^3
    0x9C40000000000000,  // 10^4
    0xC350000000000000,  // 10^5
    0xF424000000000000,  // 10^6
    0x9896800000000000,  // 10^7
    0xBEBC200000000000,  // 10^8
    0xEE6B280000000000,  // 10^9
    0x9502F90000000000,  // 10^10
    0xBA43B74000000000,  // 10^11
    0xE8D4A51000000000,  // 10^12
    0x9184E72A00000000,  // 10^13
    0xB5E620F480000000,  // 10^14
    0xE35FA931A0000000,  // 10^15
    0x8E1BC9BF04000000,  // 10^16
    0xB1A2BC2EC5000000,  // 10^17
    0xDE0B6B3A76400000,  // 10^18
    0x8AC7230489E80000,  // 10^19
    0xAD78EBC5AC620000,  // 10^20
    0xD8D726B7177A8000,  // 10^21
    0x878678326EAC9000,  // 10^22
    0xA968163F0A57B400,  // 10^23
    0xD3C21BCECCEDA100,  // 10^24
    0x84595161401484A0,  // 10^25
    0xA56FA5B99019A5C8,  // 10^26
    0xCECB8F27F4200F3A,  // 10^27
    0x813F3978F8940985,  // 10^28
    0xA18F07D736B90BE6,  // 10^29
    0xC9F2C9CD04674EDF,  // 10^30
    0xFC6F7C4045812297,  // 10^31
    0x9DC5ADA82B70B59E,  // 10^32
    0xC5371912364CE306,  // 10^33
    0xF684DF56C3E01BC7,  // 10^34
    0x9A130B963A6C115D,  // 10^35
    0xC097CE7BC90715B4,  // 10^36
    0xF0BDC21ABB48DB21,  // 10^37
    0x96769950B50D88F5,  // 10^38
    0xBC143FA4E250EB32,  // 10^39
    0xEB194F8E1AE525FE,  // 10^40
    0x92EFD1B8D0CF37BF,  // 10^41
    0xB7ABC627050305AE,  // 10^42
    0xE596B7B0C643C71A,  // 10^43
    0x8F7E32CE7BEA5C70,  // 10^44
    0xB35DBF821AE4F38C,  // 10^45
};

static_assert(sizeof(scaled_powers_of_ten) / sizeof(scaled_powers_of_ten[0]) ==
              largest_scaled_power - smallest_scaled_power + 1);

}  // namespace fluxcal
