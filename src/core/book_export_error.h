#pragma once

#include <stdexcept>
#include <string>

// A keepsake export that could not be made: the page could not be rendered
// or its file not written. The share page answers it with its failure notice.
class BookExportError : public std::runtime_error
{
public:
    explicit BookExportError(const std::string &what)
        : std::runtime_error(what)
    {}
};
