#pragma once
// The rules of the create-message dialogs that do not depend on widgets: how a time-out in
// seconds shows as whole minutes and comes back, how typed numbers read, the character counter's
// text, the limits of the message edits, and how subject and body share one budget in the
// e-mail dialog. The dialogs and `mox-operator` use them; so do the tests, without a display.

#include <string>
#include <string_view>

class CmoxMessageComposition {
public:
    // The message edit's limit when the data sets none.
    static constexpr int kDefaultMessageLimit = 8000;
    // The e-mail dialog's limits when the data sets none: 8000 less the subject less its CR LF.
    static constexpr int kDefaultSubjectLimit = 255;
    static constexpr int kDefaultBodyLimit = kDefaultMessageLimit - kDefaultSubjectLimit - 2;

    // Whole minutes of a time-out in seconds (integer division: 90 s is 1, 30 s and -1 are 0).
    // Below one minute the dialog shows the time-out off.
    static int TimeoutMinutes(int timeoutSeconds);
    // The time-out an OK stores: the minutes text times 60 when the time-out is on, else -1.
    static int TimeoutFromMinutes(std::u16string_view minutesText, bool timeoutOn);
    // A typed number read as the C runtime's _wtoi reads it (no digits give 0).
    static int ReadInteger(std::u16string_view text);

    // The limit of the single message edit: the maximum size when it is 1 or more, else 8000.
    static int MessageLimit(int maxSize);
    // "12 characters", or "12 characters out of 160 characters" when maxSize is above 0.
    static std::u16string CharacterCountText(int count, int maxSize);
    // The e-mail dialog's counter: string 27418 with %1 = count when maxSize is below 1, else
    // string 27419 with %1 = count and %2 = maxSize.
    static std::u16string EmailCharacterCountText(int count, int maxSize);

    // The character limits of the e-mail dialog's two edits.
    struct EmailLimits {
        int subject;
        int body;
    };
    // When the dialog opens: with a maximum size the subject keeps its present length and the
    // body gets the rest; without one, 255 and 7743.
    static EmailLimits InitialEmailLimits(int maxSize, int subjectLength);
    // When one field gains the focus, the other is held to its present length and the focused
    // one gets what it leaves; only with a maximum size of 1 or more (else the limits stay).
    static EmailLimits LimitsOnSubjectFocus(int maxSize, int bodyLength, EmailLimits current);
    static EmailLimits LimitsOnBodyFocus(int maxSize, int subjectLength, EmailLimits current);
};
