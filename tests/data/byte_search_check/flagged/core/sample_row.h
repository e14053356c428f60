// A row whose cells are one text, declared apart from the source that searches it.
struct SampleRow { std::string cells; };
