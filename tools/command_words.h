// The words of an authoring tool's command line, taken as command-line
// tools take them: options before, between or after the names; after "--"
// every word is a name ("-" is a name too: the standard output, or input
// where the tool reads it).
#pragma once

#include <string>
#include <vector>

// `option` (word, index) handles one option word, moving the index past any
// value it takes; it returns false when the word is no option of the tool's,
// or its value is wrong, having said why. False then, else the names in
// their order.
template <typename Option>
bool SplitCommandWords(int argc, char** argv, std::vector<std::string>& names, Option option) {
  bool optionsEnded = false;
  for (int i = 1; i < argc; ++i) {
    const std::string word = argv[i];
    if (optionsEnded || word == "-" || word.empty() || word[0] != '-') {
      names.push_back(word);
    } else if (word == "--") {
      optionsEnded = true;
    } else if (!option(word, i)) {
      return false;
    }
  }
  return true;
}
