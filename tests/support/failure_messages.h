#pragma once

// The system's failure messages, as a run ends with them (RunFailure's
// message, before the error box adds its "."): the texts the user meets,
// written out once for the tests that compare a run's message with them.
// Each is named for its failure kind or file error code.

namespace pairstat::testing_support {

inline constexpr char kNotFound[] = "ﾌｧｲﾙが見つかりません";                // file code 2
inline constexpr char kTooManyOpenFiles[] = "ｵｰﾌﾟﾝしたﾌｧｲﾙが多すぎます";   // file code 4
inline constexpr char kAccessDenied[] = "ﾌｧｲﾙへのｱｸｾｽが拒否されました";    // file code 5
inline constexpr char kWriteFault[] = "I/O ｴﾗｰ (29)";                      // any other write error
inline constexpr char kSharingViolation[] = "I/O ｴﾗｰ (32)";                // the same file, or one in use
inline constexpr char kDiskFull[] = "I/O ｴﾗｰ (112)";                       // file code 112
inline constexpr char kNotANumber[] = "入力値が数値ではありません";        // a token that is not a number
inline constexpr char kInvalidOperation[] = "不正な浮動小数点数演算命令";  // such as 0/0

}  // namespace pairstat::testing_support
