// The support code of these tests, compiled into this binary: the document
// builders of the parser's tests and the helpers of the Signatures tests.
#include "tests/services/support/ParserFixtures.cpp"
#include "tests/views/signatures/SignatureTestSupport.cpp"
