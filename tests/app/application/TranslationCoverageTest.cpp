// The two built-in translation texts against the keys that the program's code
// translates: no key without a French text, an exact look-up, and the English
// renaming of the file chooser's button.

#include "app/application/TarnilToolApplication.h"
#include "app/application/Translations.h"
#include "tests/app/application/TextKeyScanner.h"

#include <gtest/gtest.h>

namespace
{
// Two levels above the test data folder: the root under which scanProgram's folders lie.
const std::filesystem::path sourceRoot = std::filesystem::path(TARNIL_TEST_DATA_DIR).parent_path().parent_path();

// Each coverage test rescans every production folder rather than sharing a scan.
textkeys::ScanResult scanProgram()
{
    return textkeys::scanFolders(sourceRoot, { "app", "views", "gui", "security", "services", "platform", "model" });
}

std::unique_ptr<juce::LocalisedStrings> textOf(const char* const text)
{
    // false keeps look-up case sensitive, so Error: and ERROR: stay distinct entries.
    return std::make_unique<juce::LocalisedStrings>(juce::String::fromUTF8(text), false);
}

bool hasEntry(const juce::LocalisedStrings& strings, const std::string& key)
{
    // A sentinel default tells an absent key from one whose text equals the key, such as Error: in
    // English. Without it, both cases would return the key.
    const juce::String absent = "<no entry>";
    return strings.translate(juce::String::fromUTF8(key.c_str()), absent) != absent;
}

std::string listOf(const std::vector<std::string>& keys)
{
    std::string text;
    for (const auto& key : keys)
        text += "\n  \"" + juce::String::fromUTF8(key.c_str()).replace("\n", "\\n").toStdString();
    return text;
}

// Installs a language for one scope and clears the mappings on leaving it, so no test inherits
// another test's language.
class ScopedMappings
{
public:
    explicit ScopedMappings(const char* language) { TarnilToolApplication::MainWindow::installTranslations(language); }
    ~ScopedMappings() { juce::LocalisedStrings::setCurrentMappings(nullptr); }
};

TEST(TranslationCoverageTest, EveryKeyTheCodeTranslatesHasAFrenchText)
{
    const auto scan = scanProgram();
    // Translating calls that take their keys from elsewhere: the services' hook, whose keys are the literal
    // arguments of translateSignerText, and the buttons named with action ids; both are collected above.
    const std::set<std::pair<std::string, std::string>> elsewhere = {
        { "app/application/TarnilToolApplication.cpp", "juce::String::fromUTF8(key.c_str())" },
        { "views/envelope/ActionButtonSetter.cpp", "ids[index]" },
        { "views/document/KvDocView.cpp", "ids[k]" },
        { "views/signatures/SignatureView.cpp", "ids[k]" },
    };
    // Unresolved calls are excused only by an exact match of file and spelled argument.
    std::string unknown;
    for (const auto& site : scan.unresolved)
        if (elsewhere.count({ site.file, site.argument }) == 0)
            unknown += "\n  " + site.file + ":" + std::to_string(site.line) + " " + site.argument;
    EXPECT_TRUE(unknown.empty()) << "translated keys that no rule finds; give them literal keys:" << unknown;

    // Keys reached only through names, tables, functions and parameters: the rules find them.
    for (const char* key : { "Incoming document to be signed", " Expired:", "Signed", "Reference:",
                             "Seal the envelope and dispatch to participants", "Editor:", "av_Sign/Contract" })
        EXPECT_EQ(scan.keys.count(key), 1u) << key;

    // Every key, ids included, needs a French entry. A failure lists each key with the first place
    // that translates it.
    const auto french = textOf(translations::frenchText);
    std::vector<std::string> missing;
    for (const auto& [key, site] : scan.keys)
        if (!hasEntry(*french, key))
            missing.push_back(key + "\" (" + site + ")");
    EXPECT_TRUE(missing.empty()) << missing.size() << " keys have no French text:" << listOf(missing);
}

TEST(TranslationCoverageTest, EveryIdHasAnEnglishText)
{
    const auto english = textOf(translations::englishText);
    std::vector<std::string> missing;
    // Only ids need English: other keys are English already, and TRANS shows a key unchanged when
    // it has no entry.
    for (const auto& [key, site] : scanProgram().keys)
        if ((key.rfind("av_", 0) == 0 || key.rfind("tab_", 0) == 0) && !hasEntry(*english, key))
            missing.push_back(key);
    EXPECT_TRUE(missing.empty()) << listOf(missing);
}

TEST(TranslationTextsTest, HeadersNameTheLanguageAndCountries)
{
    const auto english = textOf(translations::englishText);
    EXPECT_EQ(english->getLanguageName(), "english");
    EXPECT_EQ(english->getCountryCodes().joinIntoString(" "), "us uk ca");
    const auto french = textOf(translations::frenchText);
    EXPECT_EQ(french->getLanguageName(), "french");
    EXPECT_EQ(french->getCountryCodes().joinIntoString(" "), "fr be ch ca lu");
}

TEST(TranslationTextsTest, LookUpIsExactInBothLanguages)
{
    // Each case gives the language, the key and the text shown. Pairs that differ only in case
    // check that neither language folds case.
    const struct
    {
        const char* language;
        const char* key;
        const char* shown;
    } cases[] = {
        { "en", "Error: ", "Error: " },
        { "en", "ERROR: ", "ERROR: " },
        { "en", "Open", "Load" },
        { "en", "open", "open" },
        { "en", "av_Save as...", "save as..." },
        { "en", "av_Refresh(on)", "Refresh (ON)" },
        { "en", "tab_Incoming", "Incoming" },
        { "fr", "Error: ", "Erreur : " },
        { "fr", "ERROR: ", "ERREUR : " },
        { "fr", "Open", "Ouvrir" },
        { "fr", "Signed", "Signé" },
        { "fr", "av_Envelope", "Envelopper" },
        { "fr", "Envelope", "Enveloppe" },
        { "fr", "tab_Incoming", "Poste restante" },
        { "en", " ", " " },
        { "fr", "Ignoring %d%s (click Refresh to restore display)",
          "%d%s (cliquez sur Mettre à jour pour revoir la liste)" },
        { "fr", " item", " document ignoré" },
        { "fr", "Kavro client for [", "App Kavro pour [" },
        { "fr", "Cause: ", "Cause : " },
        { "fr", " ", ", " },
    };
    for (const auto& entry : cases)
    {
        // A fresh scope per case, so each TRANS sees only that case's language.
        ScopedMappings mappings(entry.language);
        EXPECT_EQ(TRANS(entry.key), juce::String::fromUTF8(entry.shown)) << entry.language << " " << entry.key;
    }
}

// French sets a space before : ; ? and !, and a sentence that ends with ! or ? goes on with a capital. The
// status tag "OK:" that the program reads back, and the clock's HH:MM:SS, stay as they are.
TEST(TranslationTextsTest, FrenchPunctuationReadsAsFrench)
{
    const auto french = textOf(translations::frenchText);
    const auto& mappings = french->getMappings();
    std::string faults;
    for (int entry = 0; entry < mappings.size(); ++entry)
    {
        const auto value = mappings.getAllValues()[entry];
        // A leading OK: and the clock pattern are removed first, since their colons take no space.
        const auto text = (value.startsWith("OK:") ? value.substring(3) : value).replace("HH:MM:SS", "");
        const auto fault = [&](const char* what)
        { faults += std::string("\n  ") + what + ": " + value.replace("\n", "\\n").toStdString(); };
        // Starting at 1 gives every mark a character before it: "Erreur : " passes, while "Erreur:
        // " is a fault.
        for (int at = 1; at < text.length(); ++at)
        {
            const auto mark = text[at];
            if (juce::String(":;?!").containsChar(mark) && !juce::String(" :;?!").containsChar(text[at - 1]))
                fault("no space before the mark");
            if (mark != '!' && mark != '?')
                continue;
            // Skips spaces, dots and further marks. A lowercase letter after at least one skipped
            // character, as in "Fini ! suite", is a fault, while a letter right after the mark is
            // not checked.
            int next = at + 1;
            while (next < text.length() && juce::String(" .!?").containsChar(text[next]))
                ++next;
            if (next < text.length() && next > at + 1 && juce::CharacterFunctions::isLowerCase(text[next]))
                fault("no capital after the sentence's end");
        }
    }
    EXPECT_TRUE(faults.empty()) << faults;
}

TEST(TextKeyScannerTest, FindsKeysBehindNamesTablesFunctionsAndParameters)
{
    // The source's first line is the empty one after the opening, which puts the mystery call on
    // its fifteenth line. The directive's and the comment's literals must not become keys.
    const std::string source = R"cpp(
        #include "not/a/key.h"
        const char* const tip = "Tip " "joined";
        const std::pair<const char*, int> rows[] = { { " Row:", 1 } };
        juce::String sentence(int n) { switch (n) { case 1: return "One"; default: return "Other"; } }
        void label(juce::Label& l, const juce::String& text) { l.setText(TRANS(text)); }
        void use(int n)
        {
            // TRANS("commented out")
            label(a, "Param\n");
            x = TRANS("Literal");
            y = TRANS(tip) + TRANS(sentence(n));
            for (const auto& [name, count] : rows) z << TRANS(name);
            ids = { "av_Go", "tab_Here" };
            w = TRANS(mystery());
        }
    )cpp";
    textkeys::ScanResult result;
    textkeys::FileScanner("example.cpp", source).scan(result);
    // Tip joined comes through a joined initializer, Row: through the range-for's table, One and
    // Other from sentence's body, Param\n from label's caller, and av_Go and tab_Here as ids.
    const std::set<std::string> expected = { "Tip joined", " Row:",   "One",   "Other",
                                             "Param\n",    "Literal", "av_Go", "tab_Here" };
    std::set<std::string> keys;
    for (const auto& entry : result.keys)
        keys.insert(entry.first);
    EXPECT_EQ(keys, expected);
    // mystery has no body here, so its call is the only one left unresolved.
    ASSERT_EQ(result.unresolved.size(), 1u);
    EXPECT_EQ(result.unresolved[0].argument, "mystery()");
    EXPECT_EQ(result.unresolved[0].line, 15);
}
} // namespace
