/*
 * Builds one mailbox either from a name and address pair or from one text entry, and renders it
 * for a header. The text parser tries the angle form first, then the parenthesis form, and
 * otherwise takes the whole trimmed entry as the address. FormatAddress makes both parts
 * header-safe and either encodes the name or keeps its characters.
 */
#include "mail/transport/ORXSMTPAddress.h"

#include "base/WideString.h"
#include "mail/transport/ORXSMTPCoding.h"

using korva::base::FromAnsi;
using korva::base::Trim;
using korva::base::TrimRight;

CORXSMTPAddress::CORXSMTPAddress(std::u16string name, std::u16string address)
    : m_sName(std::move(name)), m_sAddress(std::move(address)) {}

CORXSMTPAddress::CORXSMTPAddress(const std::u16string& text) {
    const std::u16string piece = Trim(text);
    const std::size_t open = piece.find(u'<');
    if (open != std::u16string::npos) {
        const std::size_t close = piece.find(u'>', open + 1);
        // An empty "<>" doesn't count and falls through to the other forms; e.g. " Ann <a@b> "
        // gives the name "Ann" and the address "a@b".
        if (close != std::u16string::npos && close > open + 1) {
            m_sAddress = piece.substr(open + 1, close - open - 1);
            m_sName = Trim(piece.substr(0, open));
            return;
        }
    }
    const std::size_t paren = piece.find(u'(');
    if (paren != std::u16string::npos) {
        const std::size_t close = piece.find(u')', paren + 1);
        if (close != std::u16string::npos && close > paren + 1) {
            // E.g. "a@b (Ann)" gives the address "a@b" and the name "Ann"; any text after ")" is
            // dropped.
            m_sAddress = TrimRight(piece.substr(0, paren));
            m_sName = Trim(piece.substr(paren + 1, close - paren - 1));
            return;
        }
    }
    // Neither form matched: the name stays empty, so FormatAddress prints the mailbox alone.
    m_sAddress = piece;
}

std::u16string CORXSMTPAddress::FormatAddress(bool encode, const std::u16string& charset) const {
    using namespace korva::mail;
    const std::u16string mailbox = HeaderSafe(m_sAddress);
    if (m_sName.empty()) return mailbox;
    // Encoded words and quoted names are ASCII; a plain name keeps its characters.
    const std::u16string name =
        encode ? FromAnsi(HeaderEncode(m_sName, charset, HeaderContext::Phrase)) : HeaderSafe(m_sName);
    return name + u" <" + mailbox + u">";
}
