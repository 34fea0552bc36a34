/*
 * A recursive-descent parser that turns the lexer's tokens into a Module. module() loops over the
 * top-level declarations, and function bodies lead through block() and statement() to the
 * expression chain of binary(), unary(), postfix() and primary(). The methods share one cursor,
 * which moves only forward, and one nesting counter. An error is thrown as a SyntaxError and
 * caught in parse(), so the methods in between carry no error results and the first error ends the
 * parse.
 */
#include "vorn/src/services/wgsl/parser.h"

#include <charconv>

#include "vorn/src/services/wgsl/lexer.h"

namespace vorn::gpu::metal::wgsl {

namespace {

// Carries a position and a message from fail() up to parse(), which renders them against the
// source.
struct SyntaxError {
  Where where;
  std::string message;
};

// Names that take a template list when followed by '<'.
bool templated_name(std::string_view name) {
  return name == "vec2" || name == "vec3" || name == "vec4" || name == "array" || name == "atomic" ||
         name == "ptr" || name == "bitcast" || name.rfind("mat", 0) == 0 || name.rfind("texture_", 0) == 0;
}

// Owns the tokens and uses them up, so one parser makes one module. The list must hold at least
// its End token: peek() and next() stay on the last token instead of testing for an empty list.
class WgslParser {
 public:
  explicit WgslParser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

  // Declarations go into one vector per kind, while order keeps their sequence as a kind and an
  // index. The index is taken before the push, so the first structure is recorded as index 0 and
  // the second function as index 1.
  Module module() {
    Module m;
    while (peek().kind != TokenKind::End) {
      if (accept(";")) continue;
      if (peek().text == "enable" || peek().text == "requires" || peek().text == "diagnostic") {
        fail(peek().where, "'" + std::string(peek().text) + "' directives are not supported");
      }
      auto attributes = attribute_list();
      const Token& t = peek();
      if (t.text == "struct") {
        no_attributes(attributes);
        m.order.push_back({DeclKind::Struct, std::uint32_t(m.structs.size())});
        m.structs.push_back(struct_decl());
      } else if (t.text == "var") {
        m.order.push_back({DeclKind::Global, std::uint32_t(m.globals.size())});
        m.globals.push_back(global_var(std::move(attributes)));
      } else if (t.text == "override") {
        m.order.push_back({DeclKind::Override, std::uint32_t(m.overrides.size())});
        m.overrides.push_back(override_decl(std::move(attributes)));
      } else if (t.text == "const") {
        no_attributes(attributes);
        m.order.push_back({DeclKind::Const, std::uint32_t(m.consts.size())});
        m.consts.push_back(const_decl());
      } else if (t.text == "fn") {
        m.order.push_back({DeclKind::Function, std::uint32_t(m.functions.size())});
        m.functions.push_back(function(std::move(attributes)));
      } else {
        fail(t.where, "expected a declaration, found '" + std::string(t.text) + "'");
      }
    }
    return m;
  }

 private:
  // Nesting is bounded so a hostile source can't exhaust the stack.
  static constexpr int MOST_NESTING = 200;
  // Not const, because expect() shortens a token in place when it splits a ">>". The number of
  // tokens never changes, so references from peek() and next() stay valid while parsing goes on.
  std::vector<Token> tokens_;
  std::size_t at_ = 0;
  // Shared by block() and unary(), so nested blocks and the expressions inside them draw on the
  // same limit.
  int depth_ = 0;

  [[noreturn]] void fail(Where where, std::string message) { throw SyntaxError{where, std::move(message)}; }

  const Token& peek(std::size_t ahead = 0) const {
    const std::size_t i = std::min(at_ + ahead, tokens_.size() - 1);
    return tokens_[i];
  }
  // Returns the current token and steps past it. On the last token the cursor stays put, so
  // reading on at the end keeps giving that token.
  const Token& next() {
    const Token& t = tokens_[at_];
    if (at_ + 1 < tokens_.size()) ++at_;
    return t;
  }
  bool is(std::string_view text) const {
    // The kind test leaves only symbols and identifiers, so a literal never matches here.
    return peek().kind != TokenKind::End && peek().text == text &&
           (peek().kind == TokenKind::Symbol || peek().kind == TokenKind::Ident);
  }
  bool accept(std::string_view text) {
    if (!is(text)) return false;
    next();
    return true;
  }
  void expect(std::string_view text) {
    if (accept(text)) return;
    // A closing '>' may be the first half of ">>", ">=" or ">>=".
    if (text == ">" && peek().kind == TokenKind::Symbol && peek().text.size() > 1 && peek().text[0] == '>') {
      // The cursor stays on the shortened token. In array<vec2<f32>> the inner list takes the
      // first half of ">>" and the outer list finds the remaining ">". In the same way
      // "vec2<f32>=" leaves "=" to start an initializer.
      Token& t = tokens_[at_];
      t.text.remove_prefix(1);
      ++t.where.column;
      return;
    }
    fail(peek().where, "expected '" + std::string(text) + "', found " + found());
  }
  std::string found() const {
    return peek().kind == TokenKind::End ? std::string("the end of the source") : "'" + std::string(peek().text) + "'";
  }
  std::string ident(std::string_view what) {
    if (peek().kind != TokenKind::Ident) fail(peek().where, "expected " + std::string(what) + ", found " + found());
    return std::string(next().text);
  }
  void no_attributes(const std::vector<Attribute>& attributes) {
    if (!attributes.empty()) fail(attributes.front().where, "an attribute here has no meaning");
  }

  // Arguments are parsed as full expressions, so a word such as position arrives as a Name node.
  // The loop tests for ")" again after a comma, which lets a trailing comma through; parameters
  // and call arguments are read in the same way.
  std::vector<Attribute> attribute_list() {
    std::vector<Attribute> list;
    while (is("@")) {
      Attribute a;
      a.where = next().where;
      a.name = ident("an attribute name");
      if (accept("(")) {
        while (!is(")")) {
          a.args.push_back(expression());
          if (!accept(",")) break;
        }
        expect(")");
      }
      list.push_back(std::move(a));
    }
    return list;
  }

  // Reads a name and, for names that take one, a template list. The meaning of a later argument
  // depends on the name: for an array it is the element count, an access word such as read_write
  // goes into access, and the others are nested types. A ptr starts with its address space, which
  // is also kept in access.
  TypeExpr type() {
    TypeExpr t;
    t.where = peek().where;
    t.name = ident("a type");
    if (templated_name(t.name) && accept("<")) {
      if (t.name == "ptr") {
        t.access = ident("an address space");
        expect(",");
      }
      t.args.push_back(type());
      while (accept(",")) {
        if (t.name == "array") {
          // Level 8 is addition, so N + 1 is read whole while ">" at level 6 and ">>" at level 7
          // are left to close the list. A count that uses a comparison or shift needs parentheses.
          t.count = std::shared_ptr<Expr>(binary(8).release());  // above the comparisons and shifts
        } else if (peek().kind == TokenKind::Ident && (peek().text == "read" || peek().text == "write" ||
                                                       peek().text == "read_write")) {
          t.access = ident("an access mode");
        } else {
          t.args.push_back(type());
        }
      }
      expect(">");
    }
    return t;
  }

  StructDecl struct_decl() {
    StructDecl s;
    // module() has only peeked at the keyword, so next() consumes it here and gives the
    // declaration its position. The other declaration readers begin the same way.
    s.where = next().where;
    s.name = ident("a structure name");
    expect("{");
    while (!is("}")) {
      Member m;
      m.attributes = attribute_list();
      m.where = peek().where;
      m.name = ident("a member name");
      expect(":");
      m.type = type();
      s.members.push_back(std::move(m));
      if (!accept(",")) break;
    }
    expect("}");
    accept(";");
    if (s.members.empty()) fail(s.where, "a structure needs at least one member");
    return s;
  }

  // Gives a value only for a single literal that is a whole decimal number within 32 bits, after
  // dropping a u or i suffix. So 3u gives 3, while -1 (a Unary node), 4294967296 and a named
  // constant give nothing, which the callers report as an attribute that doesn't fit.
  static std::optional<std::uint32_t> number_attribute(const Attribute& a) {
    if (a.args.size() != 1 || a.args[0]->kind != ExprKind::Literal) return std::nullopt;
    std::string_view text = a.args[0]->text;
    if (!text.empty() && (text.back() == 'u' || text.back() == 'i')) text.remove_suffix(1);
    std::uint32_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
  }

  GlobalVar global_var(std::vector<Attribute> attributes) {
    GlobalVar g;
    g.where = next().where;
    if (accept("<")) {
      const auto where = peek().where;
      const auto space = ident("an address space");
      if (space == "private") g.space = Space::Private;
      else if (space == "workgroup") g.space = Space::Workgroup;
      else if (space == "uniform") g.space = Space::Uniform;
      else if (space == "storage") g.space = Space::Storage;
      else fail(where, "'" + space + "' is not an address space of a module-scope variable");
      if (accept(",")) g.access = ident("an access mode");
      expect(">");
      // Read is WGSL's default for storage, written out here so that access is not empty for a
      // storage variable.
      if (g.space == Space::Storage && g.access.empty()) g.access = "read";
    }
    g.name = ident("a variable name");
    if (accept(":")) g.declared = type();
    if (accept("=")) g.init = expression();
    expect(";");
    // The attributes were read before the declaration, but which ones fit is decided only now. A
    // failure still points at the attribute, through its own position.
    for (const auto& a : attributes) {
      auto value = number_attribute(a);
      if (a.name == "group" && value) g.group = value;
      else if (a.name == "binding" && value) g.binding = value;
      else fail(a.where, "@" + a.name + " does not fit a module-scope variable");
    }
    return g;
  }

  Override override_decl(std::vector<Attribute> attributes) {
    Override o;
    o.where = next().where;
    o.name = ident("an override name");
    // Type and default may both be left out at this stage; an override without a default has a
    // null init.
    if (accept(":")) o.declared = type();
    if (accept("=")) o.init = expression();
    expect(";");
    for (const auto& a : attributes) {
      auto value = number_attribute(a);
      if (a.name == "id" && value) o.id = value;
      else fail(a.where, "@" + a.name + " does not fit an override");
    }
    return o;
  }

  ConstDecl const_decl() {
    ConstDecl c;
    c.where = next().where;
    c.name = ident("a constant name");
    if (accept(":")) c.declared = type();
    // Unlike an override, a constant must have an initializer, so its value is never null in a
    // finished tree.
    expect("=");
    c.value = expression();
    expect(";");
    return c;
  }

  Function function(std::vector<Attribute> attributes) {
    Function f;
    f.where = next().where;
    f.name = ident("a function name");
    expect("(");
    while (!is(")")) {
      Param p;
      p.attributes = attribute_list();
      p.where = peek().where;
      p.name = ident("a parameter name");
      expect(":");
      p.declared = type();
      f.params.push_back(std::move(p));
      if (!accept(",")) break;
    }
    expect(")");
    if (accept("->")) {
      f.result_attributes = attribute_list();
      f.result = type();
    }
    for (auto& a : attributes) {
      // The size expressions are moved into workgroup_size, so the attribute kept in f.attributes
      // no longer holds them. must_use is accepted and sets nothing.
      if (a.name == "vertex") f.stage = ShaderStage::Vertex;
      else if (a.name == "fragment") f.stage = ShaderStage::Fragment;
      else if (a.name == "compute") f.stage = ShaderStage::Compute;
      else if (a.name == "workgroup_size" && !a.args.empty() && a.args.size() <= 3) f.workgroup_size = std::move(a.args);
      else if (a.name != "must_use") fail(a.where, "@" + a.name + " does not fit a function");
    }
    f.attributes = std::move(attributes);
    f.body = block();
    return f;
  }

  std::vector<StmtPtr> block() {
    if (++depth_ > MOST_NESTING) fail(peek().where, "blocks nest too deeply");
    // Takes the level back on return and on a throw, so blocks side by side don't add up and only
    // nesting counts.
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{depth_};
    expect("{");
    std::vector<StmtPtr> list;
    while (!is("}")) {
      // Without this test an unclosed block would go on into statement() and be reported as a
      // missing expression.
      if (peek().kind == TokenKind::End) fail(peek().where, "expected '}', found the end of the source");
      if (accept(";")) continue;
      list.push_back(statement());
    }
    expect("}");
    return list;
  }

  StmtPtr make(StmtKind kind, Where where) {
    auto s = std::make_unique<Stmt>();
    s->kind = kind;
    s->where = where;
    return s;
  }

  // Reads let, var or const up to, but not including, the semicolon, because a for loop's header
  // uses it too.
  StmtPtr declaration() {
    const Token& t = next();
    auto s = make(t.text == "let" ? StmtKind::Let : t.text == "var" ? StmtKind::Var : StmtKind::Const, t.where);
    if (s->kind == StmtKind::Var && accept("<")) {
      if (ident("an address space") != "function") fail(t.where, "a local variable lives in the function space");
      expect(">");
    }
    s->name = ident("a name");
    if (accept(":")) s->declared = type();
    // Only a var may go without a value. For let and const the branch is taken anyway, so that
    // expect() reports the missing "=".
    if (s->kind != StmtKind::Var || is("=")) {
      expect("=");
      s->value = expression();
    }
    return s;
  }

  // An assignment, increment, decrement or call: what may stand in a for loop's header.
  StmtPtr simple_statement() {
    if (is("let") || is("var") || is("const")) return declaration();
    const Where where = peek().where;
    ExprPtr target;
    // "_ = f()" evaluates a value and drops it. It becomes an Assign named "_=" whose target stays
    // null, so code walking the tree must look at the name before it follows the target.
    if (accept("_")) {
      expect("=");
      auto s = make(StmtKind::Assign, where);
      s->name = "_=";
      s->value = expression();
      return s;
    }
    // Using unary() instead of expression() admits *p, a[i].x and f(x) as the left side but stops
    // before a binary operator, so "a + b = c" is refused.
    target = unary();
    if (accept("++") || accept("--")) {
      // accept() has already stepped past the operator, so its text is in the token before the
      // cursor.
      auto s = make(tokens_[at_ - 1].text == "++" ? StmtKind::Increment : StmtKind::Decrement, where);
      s->target = std::move(target);
      return s;
    }
    static constexpr std::string_view ASSIGNS[] = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="};
    // The order of the list doesn't matter, since accept() compares whole tokens and "<<=" can't
    // be mistaken for a shorter operator.
    for (auto op : ASSIGNS) {
      if (accept(op)) {
        auto s = make(StmtKind::Assign, where);
        s->name = std::string(op);
        s->target = std::move(target);
        s->value = expression();
        return s;
      }
    }
    if (target->kind != ExprKind::Call) fail(where, "an expression is not a statement");
    auto s = make(StmtKind::Call, where);
    s->value = std::move(target);
    return s;
  }

  StmtPtr if_statement() {
    auto s = make(StmtKind::If, next().where);
    s->value = expression();
    s->body = block();
    if (accept("else")) {
      if (is("if")) {
        // An else-if is stored as an If inside otherwise, and a plain else as a Block, so a chain
        // of conditions becomes a chain of otherwise links.
        s->otherwise = if_statement();
      } else {
        s->otherwise = make(StmtKind::Block, peek().where);
        s->otherwise->body = block();
      }
    }
    return s;
  }

  StmtPtr statement() {
    const Token& t = peek();
    if (t.kind == TokenKind::Symbol && t.text == "{") {
      auto s = make(StmtKind::Block, t.where);
      s->body = block();
      return s;
    }
    if (t.kind == TokenKind::Ident) {
      if (t.text == "if") return if_statement();
      if (t.text == "for") {
        auto s = make(StmtKind::For, next().where);
        expect("(");
        // Each part of the header may be left out and then stays null: "for (;;)" gives a For
        // whose init, value and step are all null.
        if (!is(";")) s->init = simple_statement();
        expect(";");
        if (!is(";")) s->value = expression();
        expect(";");
        if (!is(")")) s->step = simple_statement();
        expect(")");
        s->body = block();
        return s;
      }
      if (t.text == "while") {
        auto s = make(StmtKind::While, next().where);
        s->value = expression();
        s->body = block();
        return s;
      }
      if (t.text == "loop") {
        auto s = make(StmtKind::Loop, next().where);
        s->body = block();
        return s;
      }
      if (t.text == "switch") fail(t.where, "switch statements are not supported");
      // Block stands for "none of these three" here, as a real block has already returned above.
      StmtKind simple = StmtKind::Block;
      if (t.text == "break") simple = StmtKind::Break;
      else if (t.text == "continue") simple = StmtKind::Continue;
      else if (t.text == "discard") simple = StmtKind::Discard;
      if (simple != StmtKind::Block) {
        auto s = make(simple, next().where);
        expect(";");
        return s;
      }
      if (t.text == "return") {
        auto s = make(StmtKind::Return, next().where);
        // A bare return leaves value null.
        if (!is(";")) s->value = expression();
        expect(";");
        return s;
      }
    }
    // Whatever starts with no keyword handled above ends up here. The semicolon is taken here and
    // not in simple_statement(), because the step of a for loop has none.
    auto s = simple_statement();
    expect(";");
    return s;
  }

  // Binary operators by level, loosest first.
  static int level_of(std::string_view op) {
    static constexpr std::pair<std::string_view, int> LEVELS[] = {
        {"||", 0}, {"&&", 1}, {"|", 2}, {"^", 3}, {"&", 4}, {"==", 5}, {"!=", 5}, {"<", 6}, {">", 6}, {"<=", 6},
        {">=", 6}, {"<<", 7}, {">>", 7}, {"+", 8}, {"-", 8}, {"*", 9}, {"/", 9}, {"%", 9},
    };
    for (auto [o, l] : LEVELS) {
      if (o == op) return l;
    }
    // Below the lowest level in use, so binary() stops at symbols such as ")" or "," that join no
    // operands.
    return -1;
  }

 public:
  // Level 0 admits all the binary operators.
  ExprPtr expression() { return binary(0); }

 private:
  // Precedence climbing: it takes operators of at least min_level and reads each right side one
  // level tighter. For a + b * c the right side of "+" is read at level 9 and takes b * c whole.
  // For a - b - c it is also read at level 9, stops at the second "-", and the loop then builds (a
  // - b) - c.
  ExprPtr binary(int min_level) {
    auto left = unary();
    while (peek().kind == TokenKind::Symbol) {
      const int level = level_of(peek().text);
      if (level < min_level) break;
      const Token& op = next();
      auto right = binary(level + 1);
      auto e = std::make_unique<Expr>();
      e->kind = ExprKind::Binary;
      e->where = op.where;
      e->text = std::string(op.text);
      e->args.push_back(std::move(left));
      e->args.push_back(std::move(right));
      left = std::move(e);
    }
    return left;
  }

  // Prefix operators, parentheses and index expressions all come back through here, so this is
  // where the depth of an expression is counted.
  ExprPtr unary() {
    if (++depth_ > MOST_NESTING) fail(peek().where, "expressions nest too deeply");
    struct Leave {
      int& depth;
      ~Leave() { --depth; }
    } leave{depth_};
    if (peek().kind == TokenKind::Symbol &&
        (peek().text == "-" || peek().text == "!" || peek().text == "~" || peek().text == "&" || peek().text == "*")) {
      const Token& op = next();
      auto e = std::make_unique<Expr>();
      e->kind = ExprKind::Unary;
      e->where = op.where;
      e->text = std::string(op.text);
      // The operand takes its postfix parts first, so -a.b negates the member and &v[0] is the
      // address of the element. Operators may stack, as in !!x.
      e->args.push_back(unary());
      return e;
    }
    return postfix(primary());
  }

  // Wraps the base in a new node for each "." or "[", working from left to right. a.b[1] becomes
  // an Index whose args[0] is the Member node and whose args[1] is the literal 1.
  ExprPtr postfix(ExprPtr base) {
    for (;;) {
      if (is(".")) {
        const Where where = next().where;
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Member;
        e->where = where;
        e->text = ident("a member name");
        e->args.push_back(std::move(base));
        base = std::move(e);
      } else if (is("[")) {
        const Where where = next().where;
        auto e = std::make_unique<Expr>();
        e->kind = ExprKind::Index;
        e->where = where;
        e->args.push_back(std::move(base));
        e->args.push_back(expression());
        expect("]");
        base = std::move(e);
      } else {
        return base;
      }
    }
  }

  void call_arguments(Expr& call) {
    expect("(");
    while (!is(")")) {
      call.args.push_back(expression());
      if (!accept(",")) break;
    }
    expect(")");
  }

  ExprPtr primary() {
    const Token& t = peek();
    auto e = std::make_unique<Expr>();
    e->where = t.where;
    if (t.kind == TokenKind::Int || t.kind == TokenKind::Float) {
      e->kind = ExprKind::Literal;
      e->text = std::string(next().text);
      return e;
    }
    if (t.kind == TokenKind::Symbol && t.text == "(") {
      next();
      // Parentheses leave no node of their own; the grouping survives only in the shape of the
      // tree.
      auto inner = expression();
      expect(")");
      return inner;
    }
    if (t.kind != TokenKind::Ident) fail(t.where, "expected an expression, found " + found());
    if (t.text == "true" || t.text == "false") {
      e->kind = ExprKind::Literal;
      e->text = std::string(next().text);
      return e;
    }
    // The "<" has to follow at once. vec3<f32>(1.0) comes this way and keeps its type in
    // templated, while vec3(1.0) becomes a plain Call below with templated left unset.
    if (templated_name(t.text) && peek(1).kind == TokenKind::Symbol && peek(1).text == "<") {
      TypeExpr templ = type();
      e->kind = ExprKind::Call;
      e->text = templ.name;
      e->templated = std::move(templ);
      call_arguments(*e);
      return e;
    }
    // Only the "(" tells a call from a name. Whether the name is a function, a type or a variable
    // is not decided here.
    e->text = std::string(next().text);
    if (is("(")) {
      e->kind = ExprKind::Call;
      call_arguments(*e);
    } else {
      e->kind = ExprKind::Name;
    }
    return e;
  }
};

}  // namespace

// Lexing runs to its end before parsing starts, so a lexer error is reported even when a syntax
// error stands earlier in the source. Both kinds come back as a rendered diagnostic in the string
// alternative.
std::variant<Module, std::string> parse(std::string_view source) {
  auto lexed = lex(source);
  if (!lexed.error.empty()) return render_diagnostic(source, lexed.error_where, lexed.error);
  WgslParser parser(std::move(lexed.tokens));
  try {
    return parser.module();
  } catch (const SyntaxError& e) {
    return render_diagnostic(source, e.where, e.message);
  }
}

}  // namespace vorn::gpu::metal::wgsl
