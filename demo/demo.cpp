/*
 * Fills an empty database with one demo company. It writes the registration rows, a five-level
 * chart of accounts, ten cost centres, opening balances at the end of 2024, random entries over
 * the working days of 2025 and the closing entries of that year. Everything runs in one
 * transaction with aggregate upkeep suspended; aggregates are rebuilt before the commit, and any
 * exception rolls the transaction back. The write lambda inserts an entry with its postings,
 * shares result postings among cost centres and tracks each account's signed movement, which the
 * closing then reads.
 */
#include "demo/demo.h"
#include "db/dbgeral.h"
#include "db/sqlrun.h"
#include "demo/demorng.h"
#include "suite/core/utils.h"
#include <QDate>
#include <QHash>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <stdexcept>

namespace demo {
namespace {

// Synthetic accounts above the analytic ones.
struct Synthetic {
    const char* code;
    const char* name;
};
// Each code follows its parent, the code up to its last dot. Every group code in groups() is one
// of these level-4 accounts.
const Synthetic kSynthetic[] = {
    {"1", "ATIVO"},
    {"1.1", "ATIVO CIRCULANTE"},
    {"1.1.01", "DISPONIBILIDADES"},
    {"1.1.01.001", "CAIXA"},
    {"1.1.01.002", "BANCOS CONTA MOVIMENTO"},
    {"1.1.01.003", "APLICAÇÕES FINANCEIRAS"},
    {"1.1.02", "CRÉDITOS"},
    {"1.1.02.001", "CLIENTES"},
    {"1.1.02.002", "TRIBUTOS A RECUPERAR"},
    {"1.1.02.003", "ADIANTAMENTOS"},
    {"1.1.03", "ESTOQUES"},
    {"1.1.03.001", "ESTOQUES"},
    {"1.2", "ATIVO NÃO CIRCULANTE"},
    {"1.2.01", "REALIZÁVEL A LONGO PRAZO"},
    {"1.2.01.001", "DEPÓSITOS JUDICIAIS"},
    {"1.2.02", "IMOBILIZADO"},
    {"1.2.02.001", "BENS EM OPERAÇÃO"},
    {"1.2.02.002", "DEPRECIAÇÃO ACUMULADA"},
    {"1.2.03", "INTANGÍVEL"},
    {"1.2.03.001", "INTANGÍVEL"},
    {"2", "PASSIVO"},
    {"2.1", "PASSIVO CIRCULANTE"},
    {"2.1.01", "OBRIGAÇÕES COM FORNECEDORES"},
    {"2.1.01.001", "FORNECEDORES"},
    {"2.1.02", "OBRIGAÇÕES TRABALHISTAS"},
    {"2.1.02.001", "SALÁRIOS E ORDENADOS"},
    {"2.1.02.002", "ENCARGOS SOCIAIS"},
    {"2.1.03", "OBRIGAÇÕES TRIBUTÁRIAS"},
    {"2.1.03.001", "TRIBUTOS A RECOLHER"},
    {"2.1.04", "EMPRÉSTIMOS E FINANCIAMENTOS"},
    {"2.1.04.001", "EMPRÉSTIMOS"},
    {"2.2", "PASSIVO NÃO CIRCULANTE"},
    {"2.2.01", "EXIGÍVEL A LONGO PRAZO"},
    {"2.2.01.001", "OBRIGAÇÕES DE LONGO PRAZO"},
    {"3", "PATRIMÔNIO LÍQUIDO"},
    {"3.1", "PATRIMÔNIO LÍQUIDO"},
    {"3.1.01", "CAPITAL SOCIAL"},
    {"3.1.01.001", "CAPITAL"},
    {"3.1.02", "RESERVAS"},
    {"3.1.02.001", "RESERVAS DE LUCROS"},
    {"3.1.03", "LUCROS OU PREJUÍZOS ACUMULADOS"},
    {"3.1.03.001", "LUCROS OU PREJUÍZOS"},
    {"4", "CONTAS DE RESULTADO"},
    {"4.1", "RECEITAS"},
    {"4.1.01", "RECEITA BRUTA"},
    {"4.1.01.001", "VENDAS E SERVIÇOS"},
    {"4.1.02", "DEDUÇÕES DA RECEITA"},
    {"4.1.02.001", "DEDUÇÕES"},
    {"4.1.03", "RECEITAS FINANCEIRAS"},
    {"4.1.03.001", "RECEITAS FINANCEIRAS"},
    {"4.2", "CUSTOS"},
    {"4.2.01", "CUSTO DAS VENDAS"},
    {"4.2.01.001", "CUSTOS"},
    {"4.3", "DESPESAS OPERACIONAIS"},
    {"4.3.01", "DESPESAS COM PESSOAL"},
    {"4.3.01.001", "PESSOAL"},
    {"4.3.02", "DESPESAS ADMINISTRATIVAS"},
    {"4.3.02.001", "ADMINISTRATIVAS"},
    {"4.3.03", "DESPESAS COMERCIAIS"},
    {"4.3.03.001", "COMERCIAIS"},
    {"4.3.04", "DESPESAS TRIBUTÁRIAS"},
    {"4.3.04.001", "TRIBUTÁRIAS"},
    {"4.3.05", "DESPESAS FINANCEIRAS"},
    {"4.3.05.001", "FINANCEIRAS"},
    {"4.4", "APURAÇÃO DO RESULTADO"},
    {"4.4.01", "RESULTADO DO EXERCÍCIO"},
    {"4.4.01.001", "APURAÇÃO"},
    {"5", "CONTAS DE COMPENSAÇÃO"},
    {"5.1", "COMPENSAÇÃO ATIVA"},
    {"5.1.01", "BENS E VALORES DE TERCEIROS"},
    {"5.1.01.001", "CONTROLE ATIVO"},
    {"5.2", "COMPENSAÇÃO PASSIVA"},
    {"5.2.01", "CONTRAPARTIDAS"},
    {"5.2.01.001", "CONTROLE PASSIVO"},
    {"9", "OUTRAS CONTAS"},
    {"9.1", "CONTAS TRANSITÓRIAS"},
    {"9.1.01", "TRANSITÓRIAS"},
    {"9.1.01.001", "TRANSITÓRIAS"},
};

// The analytic accounts, numbered 0001, 0002... under their group.
struct Group {
    // The synthetic level-4 account these names go under.
    const char* code;
    // One analytic account per name; its position, counting from 1, becomes its four-digit suffix.
    QStringList names;
};
// Built once, on the first call, and shared after that.
const QList<Group>& groups() {
    static const QList<Group> g = {
        {"1.1.01.001", {"Caixa geral", "Fundo fixo de caixa"}},
        {"1.1.01.002",
         {"Banco do Brasil S.A.", "Caixa Econômica Federal", "Banco Itaú S.A.",
          "Banco Bradesco S.A."}},
        {"1.1.01.003", {"Certificados de depósito bancário", "Fundo de renda fixa"}},
        {"1.1.02.001", {"Clientes nacionais", "Clientes no exterior"}},
        {"1.1.02.002",
         {"ICMS a recuperar", "PIS a recuperar", "COFINS a recuperar", "IRRF a compensar"}},
        {"1.1.02.003", {"Adiantamentos a fornecedores", "Adiantamentos a empregados"}},
        {"1.1.03.001",
         {"Mercadorias para revenda", "Matérias-primas", "Produtos acabados",
          "Material de consumo"}},
        {"1.2.01.001", {"Depósitos judiciais trabalhistas", "Depósitos judiciais tributários"}},
        {"1.2.02.001",
         {"Móveis e utensílios", "Máquinas e equipamentos", "Veículos",
          "Computadores e periféricos", "Edificações"}},
        {"1.2.02.002",
         {"(-) Depreciação de móveis e utensílios", "(-) Depreciação de máquinas",
          "(-) Depreciação de veículos", "(-) Depreciação de computadores",
          "(-) Depreciação de edificações"}},
        {"1.2.03.001", {"Softwares", "Marcas e patentes"}},
        {"2.1.01.001", {"Fornecedores nacionais", "Fornecedores estrangeiros"}},
        {"2.1.02.001",
         {"Salários a pagar", "Férias a pagar", "13º salário a pagar", "Pró-labore a pagar"}},
        {"2.1.02.002", {"INSS a recolher", "FGTS a recolher", "Contribuição sindical a recolher"}},
        {"2.1.03.001",
         {"ICMS a recolher", "PIS a recolher", "COFINS a recolher", "IRPJ a recolher",
          "CSLL a recolher", "ISS a recolher", "IRRF a recolher"}},
        {"2.1.04.001", {"Empréstimos bancários", "Financiamentos"}},
        {"2.2.01.001", {"Empréstimos de longo prazo", "Parcelamentos tributários"}},
        {"3.1.01.001", {"Capital subscrito", "(-) Capital a integralizar"}},
        {"3.1.02.001", {"Reserva legal", "Reserva de lucros"}},
        {"3.1.03.001", {"Lucros acumulados", "(-) Prejuízos acumulados"}},
        {"4.1.01.001",
         {"Venda de mercadorias", "Venda de produtos", "Prestação de serviços",
          "Receita de exportação"}},
        {"4.1.02.001",
         {"(-) Devoluções de vendas", "(-) ICMS sobre vendas", "(-) PIS sobre faturamento",
          "(-) COFINS sobre faturamento", "(-) ISS sobre serviços"}},
        {"4.1.03.001", {"Juros recebidos", "Rendimentos de aplicações", "Descontos obtidos"}},
        {"4.2.01.001",
         {"Custo das mercadorias vendidas", "Custo dos produtos vendidos",
          "Custo dos serviços prestados"}},
        {"4.3.01.001",
         {"Salários", "Férias", "13º salário", "INSS patronal", "FGTS", "Vale-transporte",
          "Vale-refeição", "Pró-labore"}},
        {"4.3.02.001",
         {"Aluguéis", "Energia elétrica", "Água e esgoto", "Telefone e internet",
          "Material de escritório", "Honorários contábeis", "Serviços de terceiros",
          "Manutenção e reparos", "Seguros", "Depreciação"}},
        {"4.3.03.001",
         {"Propaganda e publicidade", "Comissões sobre vendas", "Fretes e carretos",
          "Viagens e estadias"}},
        {"4.3.04.001", {"IPTU", "IPVA", "Taxas diversas"}},
        {"4.3.05.001", {"Juros pagos", "Tarifas bancárias", "IOF", "Descontos concedidos"}},
        {"4.4.01.001",
         {"Apuração do resultado do exercício", "Provisão para IRPJ", "Provisão para CSLL"}},
        {"5.1.01.001", {"Mercadorias de terceiros em consignação", "Garantias prestadas"}},
        {"5.2.01.001", {"Consignantes de mercadorias", "Contrapartida de garantias"}},
        {"9.1.01.001", {"Conta transitória", "Valores a classificar"}},
    };
    return g;
}

QString acc(const char* group, int n) {
    return QStringLiteral("%1.%2").arg(QLatin1String(group)).arg(n, 4, 10, QLatin1Char('0'));
}

// The level is one more than the number of dots: 1 gives 1, and 1.1.01.002.0003 gives 5.
int levelOf(const QString& code) {
    return static_cast<int>(code.count(QLatin1Char('.'))) + 1;
}

// parentOf("1.1.01") is 1.1. A code without a dot gets an empty string, which addAccount reads as
// having no parent.
QString parentOf(const QString& code) {
    const qsizetype dot = code.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : code.left(dot);
}

struct Posting {
    QString account;
    char side; // 'D' or 'C'
    // Amounts are written positive; the side gives the sign.
    qint64 cents;
};

} // namespace

// Accepts zero and any positive integer. Text that is not an integer, or a negative number, yields
// nullopt. Zero reaches makeDemo, which then uses kDemoPostings.
std::optional<int> postingsOption(const QString& text) {
    bool ok = false;
    const int n = text.toInt(&ok);
    if (!ok || n < 0)
        return std::nullopt;
    return n;
}

void makeDemo(QSqlDatabase& db, int postings) {
    // Zero asks for the default count.
    const int target = postings > 0 ? postings : kDemoPostings;
    // Checked before the transaction starts. A database with any company or account is refused, so
    // demo rows never mix with existing ones and the fixed codes below cannot clash.
    if (db::single(db, QStringLiteral("demo: verificação"),
                   QStringLiteral(
                       "SELECT (SELECT COUNT(*) FROM EMPRESA) + (SELECT COUNT(*) FROM CONTCTBL)"))
            .toLongLong() > 0)
        throw std::runtime_error("demo: o banco já tem empresas ou plano de contas; "
                                 "use um banco novo");
    if (!db.transaction())
        db::fail(QStringLiteral("demo: transação"), db.lastError());
    // Any exception in this block rolls the whole load back and is rethrown.
    try {
        // The per-posting trigger would double the time of a large ledger:
        // the aggregates are filled once at the end, in this transaction.
        db::suspendAggregates(db);
        // One query object serves several tables: each prepare() replaces its statement.
        QSqlQuery q(db);
        const QString company = QStringLiteral("01");

        // Company 01 owns every row below that carries CDEMPRESA.
        q.prepare(QStringLiteral("INSERT INTO EMPRESA (CDEMPRESA, NMEMPRESA, NMRAZSOCEMPR,"
                                 " NRINSJUREMPR, SGESTADO, NRINSCESTA, CDMUNICIPIO, NRREGJUNCOM)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const QVariant& v :
             {QVariant(company), QVariant(QStringLiteral("Comercial Exemplo Ltda")),
              QVariant(QStringLiteral("Comercial Exemplo de Produtos e Serviços Ltda")),
              QVariant(suite::withCnpjDigits(QStringLiteral("123456780001"))),
              QVariant(QStringLiteral("SP")), QVariant(QStringLiteral("110042490114")),
              QVariant(QStringLiteral("7107")), QVariant(QStringLiteral("35212345678"))})
            q.addBindValue(v);
        db::exec(q, QStringLiteral("demo: EMPRESA"));

        q.prepare(QStringLiteral("INSERT INTO CONTADOR (CDEMPRESA, NMCONTADOR, NRINSJURCONT,"
                                 " NRCPFRESPONS, NRCRCCONT2, NRCEP, DSLOGRADOURO, DSCOMPLLOGRA,"
                                 " DSBAIRRO, NRTELCONTATO, NRFAXCONTATO, DSENDINTERN)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (const QString& v :
             {company, QStringLiteral("Maria Aparecida de Souza"),
              suite::withCnpjDigits(QStringLiteral("987654320001")),
              suite::withCpfDigits(QStringLiteral("529982247")), QStringLiteral("SP123456O2"),
              QStringLiteral("01310-100"), QStringLiteral("Avenida Paulista, 1000"),
              QStringLiteral("Sala 101"), QStringLiteral("Bela Vista"),
              QStringLiteral("(11) 3333-4444"), QStringLiteral("(11) 3333-4445"),
              QStringLiteral("contato@contabilexemplo.com.br")})
            q.addBindValue(v);
        db::exec(q, QStringLiteral("demo: CONTADOR"));

        q.prepare(QStringLiteral("INSERT INTO TECEMPR (CDEMPRESA, NMRAZSOCEMPR, NRINSJUREMPR,"
                                 " NRTELEFOEMPR) VALUES (?, ?, ?, ?)"));
        for (const QString& v : {company, QStringLiteral("Sistemas Contábeis Exemplo S.A."),
                                 suite::withCnpjDigits(QStringLiteral("456789120001")),
                                 QStringLiteral("(11) 4000-1234")})
            q.addBindValue(v);
        db::exec(q, QStringLiteral("demo: TECEMPR"));

        // Level groups of 1, 1, 2, 3 and 4 digits: five levels.
        q.prepare(QStringLiteral("INSERT INTO PICTURE (IDTIPOPICT, DSPICTURE) VALUES (?, ?)"));
        // The same prepared statement runs twice, once per picture type, with new values bound
        // before each exec.
        q.addBindValue(0);
        q.addBindValue(QStringLiteral("9.9.99.999.9999"));
        db::exec(q, QStringLiteral("demo: PICTURE"));
        q.addBindValue(2);
        q.addBindValue(QStringLiteral("9.9.99.999.9999;1;_"));
        db::exec(q, QStringLiteral("demo: PICTURE"));

        // The update date stamped on every account and cost centre.
        const QDate updated(2024, 1, 2);
        q.prepare(QStringLiteral("INSERT INTO CONTCTBL (CDCONTCTBL, NMCONTCTBL, CDNVCONTCTBL,"
                                 " IDTIPOCONT, CDCONTANTE, IDNATCONT, DTATUALIZ)"
                                 " VALUES (?, ?, ?, ?, ?, ?, ?)"));
        // Inserts one account, typed S when synthetic and A when analytic.
        auto addAccount = [&](const QString& code, const QString& name, bool analytic) {
            const QString parent = parentOf(code);
            q.addBindValue(code);
            q.addBindValue(name.left(40));
            q.addBindValue(levelOf(code));
            q.addBindValue(analytic ? QStringLiteral("A") : QStringLiteral("S"));
            // A top-level code has no parent. A null QVariant of string type binds SQL NULL rather
            // than an empty string.
            q.addBindValue(parent.isEmpty() ? QVariant(QMetaType(QMetaType::QString))
                                            : QVariant(parent));
            // The first digit of the code, its top group (1 to 5 or 9), is stored as the account's
            // nature.
            q.addBindValue(code.left(1));
            q.addBindValue(updated);
            db::exec(q, QStringLiteral("demo: CONTCTBL"));
        };
        // Synthetic accounts go first, so each analytic account's parent already exists when it is
        // inserted.
        for (const Synthetic& s : kSynthetic)
            addAccount(QString::fromLatin1(s.code), QString::fromUtf8(s.name), false);
        for (const Group& g : groups())
            for (int i = 0; i < g.names.size(); ++i)
                addAccount(acc(g.code, i + 1), g.names[i], true);

        // Ten cost centres, coded 0001 to 0010 by position. The cost-centre split in write() picks
        // among exactly ten.
        const QStringList centres = {"Administração",
                                     "Comercial",
                                     "Produção",
                                     "Logística",
                                     "Financeiro",
                                     "Recursos humanos",
                                     "Tecnologia da informação",
                                     "Diretoria",
                                     "Compras",
                                     "Qualidade"};
        q.prepare(QStringLiteral("INSERT INTO CENTCUST (CDCENTCUST, NMCENTCUST, DTATUALIZ)"
                                 " VALUES (?, ?, ?)"));
        for (int i = 0; i < centres.size(); ++i) {
            q.addBindValue(QStringLiteral("%1").arg(i + 1, 4, 10, QLatin1Char('0')));
            q.addBindValue(centres[i]);
            q.addBindValue(updated);
            db::exec(q, QStringLiteral("demo: CENTCUST"));
        }

        // Balances at the end of 2024 after its closing (debit positive).
        const QDate openedOn(2024, 12, 31);
        // Amounts are in cents, debit positive and credit negative. Assets are positive;
        // liabilities, equity and accumulated depreciation are negative.
        QList<QPair<QString, qint64>> opening = {
            {acc("1.1.01.001", 1), 150000},   {acc("1.1.01.002", 1), 8500000},
            {acc("1.1.01.002", 3), 4200000},  {acc("1.1.01.003", 1), 10000000},
            {acc("1.1.02.001", 1), 6500000},  {acc("1.1.03.001", 1), 9000000},
            {acc("1.2.02.001", 1), 2500000},  {acc("1.2.02.001", 2), 12000000},
            {acc("1.2.02.001", 3), 8000000},  {acc("1.2.02.001", 4), 1800000},
            {acc("1.2.02.002", 1), -1000000}, {acc("1.2.02.002", 2), -4000000},
            {acc("1.2.02.002", 3), -3200000}, {acc("1.2.02.002", 4), -900000},
            {acc("2.1.01.001", 1), -5200000}, {acc("2.1.02.001", 1), -2800000},
            {acc("2.1.02.002", 1), -900000},  {acc("2.1.03.001", 1), -1100000},
            {acc("2.1.04.001", 1), -6000000}, {acc("3.1.01.001", 1), -30000000},
            {acc("3.1.02.001", 1), -1200000},
        };
        // The listed balances sum to 6350000 cents, so retained earnings get -6350000 and the
        // opening balances total zero.
        qint64 sum = 0;
        for (const auto& o : opening)
            sum += o.second;
        opening.append({acc("3.1.03.001", 1), -sum}); // the balance sheet balances
        q.prepare(QStringLiteral("INSERT INTO SALDINIC (CDEMPRESA, CDCONTCTBL, DTSALDINIC,"
                                 " VRSALDINIC) VALUES (?, ?, ?, ?)"));
        for (const auto& o : opening) {
            q.addBindValue(company);
            q.addBindValue(o.first);
            q.addBindValue(openedOn);
            q.addBindValue(o.second);
            db::exec(q, QStringLiteral("demo: SALDINIC"));
        }

        // One statement per table an entry touches: the entry header, its postings and their
        // cost-centre shares.
        QSqlQuery qe(db), qp(db), qc(db);
        qe.prepare(QStringLiteral("INSERT INTO LANCCONT (CDEMPRESA, NRLANCCONT, DTLANCCONT,"
                                  " IDENCERR) VALUES (?, ?, ?, ?)"));
        qp.prepare(QStringLiteral("INSERT INTO PARTLANC (CDEMPRESA, NRLANCCONT, NRSEQLANC,"
                                  " DTLANCCONT, CDCONTCTBL, CDDOCUCONT, DSHISTLANC, VRLANCAMENT,"
                                  " IDNATLANC) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        qc.prepare(QStringLiteral("INSERT INTO PARTCCUS (CDEMPRESA, NRLANCCONT, NRSEQLANC,"
                                  " CDCENTCUST, VRRATEIO) VALUES (?, ?, ?, ?, ?)"));
        // Seeded with a fixed number, not the clock.
        DemoRng rng(20250101);
        // Per account, debits add and credits subtract, over every posting written, closing ones
        // included.
        QHash<QString, qint64> yearMove; // signed, for the closing
        // Entry numbers run from 1 and are shared by regular and closing entries.
        qint64 entry = 0;
        // Result accounts are those under group 4.
        auto isResult = [](const QString& code) { return code.startsWith(QLatin1Char('4')); };
        // Writes one entry and numbers its postings from 1. It records each posting's movement and
        // gives one or two cost-centre shares to each non-closing posting on a result account. It
        // returns the number of postings.
        auto write = [&](const QDate& day, bool closing, const QString& doc, const QString& history,
                         const QList<Posting>& ps) {
            ++entry;
            qe.addBindValue(company);
            qe.addBindValue(entry);
            qe.addBindValue(day);
            // S marks a closing entry, N a regular one.
            qe.addBindValue(closing ? QStringLiteral("S") : QStringLiteral("N"));
            db::exec(qe, QStringLiteral("demo: LANCCONT"));
            for (int i = 0; i < ps.size(); ++i) {
                const Posting& p = ps[i];
                qp.addBindValue(company);
                qp.addBindValue(entry);
                // The sequence within the entry, starting at 1; the same number links a posting to
                // its cost-centre shares.
                qp.addBindValue(i + 1);
                qp.addBindValue(day);
                qp.addBindValue(p.account);
                qp.addBindValue(doc);
                qp.addBindValue(history);
                qp.addBindValue(p.cents);
                qp.addBindValue(p.side == 'D' ? QStringLiteral("D") : QStringLiteral("C"));
                db::exec(qp, QStringLiteral("demo: PARTLANC"));
                // Also updated for closing postings, so after the closing the result account holds
                // the year's net, which the transfer reads back.
                yearMove[p.account] += p.side == 'D' ? p.cents : -p.cents;
                if (closing || !isResult(p.account))
                    continue;
                // Result postings are shared among one or two cost centres.
                const int c1 = rng.below(10);
                const bool split = rng.below(3) == 0;
                // Integer division leaves the rounding in the second share: 1001 cents split as
                // 600 and 401, and the shares always add up to the posting.
                const qint64 first = split ? p.cents * 60 / 100 : p.cents;
                qc.addBindValue(company);
                qc.addBindValue(entry);
                qc.addBindValue(i + 1);
                qc.addBindValue(QStringLiteral("%1").arg(c1 + 1, 4, 10, QLatin1Char('0')));
                qc.addBindValue(first);
                db::exec(qc, QStringLiteral("demo: PARTCCUS"));
                if (split) {
                    qc.addBindValue(company);
                    qc.addBindValue(entry);
                    qc.addBindValue(i + 1);
                    qc.addBindValue(
                        QStringLiteral("%1").arg((c1 + 1) % 10 + 1, 4, 10, QLatin1Char('0')));
                    qc.addBindValue(p.cents - first);
                    db::exec(qc, QStringLiteral("demo: PARTCCUS"));
                }
            }
            return static_cast<int>(ps.size());
        };

        // 2025 has 261 weekdays; holidays are not excluded.
        QList<QDate> days; // the working days of 2025
        for (QDate d(2025, 1, 1); d.year() == 2025; d = d.addDays(1))
            if (d.dayOfWeek() <= 5)
                days.append(d);
        // The four bank accounts; each entry that moves money goes through one of them.
        const QString banks[] = {acc("1.1.01.002", 1), acc("1.1.01.002", 2), acc("1.1.01.002", 3),
                                 acc("1.1.01.002", 4)};
        // Counts postings, not entries, because target is a number of postings.
        int written = 0;
        int doc = 0;
        // Whole entries are written, so the last one can take the count past target by up to five
        // postings, since an entry holds at most six.
        while (written < target) {
            // Entries are spread over the year by progress. With target 1000, after 500 postings
            // the index is 500 * 261 / 1000 = 130. Because written stays below target, the index
            // stays below days.size().
            const QDate day =
                days[static_cast<int>(static_cast<qint64>(written) * days.size() / target)];
            const qint64 a = 10000 + rng.below(2000000);
            // Chosen once per entry and used by whichever case moves money.
            const QString bank = banks[rng.below(4)];
            // 18% of a, truncated: a = 10000 gives 1800.
            const qint64 tax = a * 18 / 100;
            ++doc;
            // The document code and the wording used in the history share the six-digit running
            // number, e.g. NF000042 and NF 000042.
            const QString nf = QStringLiteral("NF%1").arg(doc, 6, 10, QLatin1Char('0'));
            const QString nfText = QStringLiteral("NF %1").arg(doc, 6, 10, QLatin1Char('0'));
            QList<Posting> ps;
            QString hist;
            QString document = nf;
            // Eighteen outcomes: cases 0 to 16 and the default for the rest. In every case the
            // debits equal the credits.
            switch (rng.below(18)) {
            case 0:
                hist = QStringLiteral("Venda à vista conforme %1").arg(nfText);
                ps = {{acc("1.1.01.001", 1), 'D', a}, {acc("4.1.01.001", 1), 'C', a}};
                break;
            case 1:
                hist = QStringLiteral("Venda a prazo conforme %1").arg(nfText);
                // A credit sale also books the 18% tax as a revenue deduction against tax payable.
                ps = {{acc("1.1.02.001", 1), 'D', a},
                      {acc("4.1.01.001", 1), 'C', a},
                      {acc("4.1.02.001", 2), 'D', tax},
                      {acc("2.1.03.001", 1), 'C', tax}};
                break;
            case 2:
                hist = QStringLiteral("Recebimento de cliente ref. %1").arg(nfText);
                ps = {{bank, 'D', a}, {acc("1.1.02.001", 1), 'C', a}};
                break;
            case 3:
                hist = QStringLiteral("Compra de mercadorias conforme %1").arg(nfText);
                // Inventory takes a less the recoverable tax, so the two debits add up to the
                // supplier credit a.
                ps = {{acc("1.1.03.001", 1), 'D', a - tax},
                      {acc("1.1.02.002", 1), 'D', tax},
                      {acc("2.1.01.001", 1), 'C', a}};
                break;
            case 4:
                hist = QStringLiteral("Pagamento a fornecedor ref. %1").arg(nfText);
                ps = {{acc("2.1.01.001", 1), 'D', a}, {bank, 'C', a}};
                break;
            case 5: {
                // k selects one of the group's ten administrative expense accounts.
                const int k = 1 + rng.below(10);
                hist = QStringLiteral("Pagamento de despesa administrativa, doc. %1").arg(nfText);
                ps = {{acc("4.3.02.001", k), 'D', a}, {bank, 'C', a}};
                break;
            }
            case 6:
                // Payroll adds employer charges of 20% and 8% on top of wages. With a = 100000,
                // the debits are 100000, 20000 and 8000, against equal credits to wages and social
                // charges payable.
                hist = QStringLiteral("Folha de pagamento do mês %1")
                           .arg(day.toString(QStringLiteral("MM/yyyy")));
                // The document names the month, e.g. FOLHA032025, instead of an NF number.
                document = QStringLiteral("FOLHA%1").arg(day.toString(QStringLiteral("MMyyyy")));
                ps = {{acc("4.3.01.001", 1), 'D', a},
                      {acc("2.1.02.001", 1), 'C', a},
                      {acc("4.3.01.001", 4), 'D', a * 20 / 100},
                      {acc("2.1.02.002", 1), 'C', a * 20 / 100},
                      {acc("4.3.01.001", 5), 'D', a * 8 / 100},
                      {acc("2.1.02.002", 2), 'C', a * 8 / 100}};
                break;
            case 7:
                hist = QStringLiteral("Pagamento de salários");
                ps = {{acc("2.1.02.001", 1), 'D', a}, {bank, 'C', a}};
                break;
            case 8:
                hist = QStringLiteral("Baixa do custo das mercadorias vendidas, %1").arg(nfText);
                ps = {{acc("4.2.01.001", 1), 'D', a}, {acc("1.1.03.001", 1), 'C', a}};
                break;
            case 9:
                hist = QStringLiteral("Rendimento de aplicação financeira");
                document = QStringLiteral("EXTRATO");
                // A tenth of a plus one cent, moved from investment income into the investment
                // account.
                ps = {{acc("1.1.01.003", 1), 'D', a / 10 + 1},
                      {acc("4.1.03.001", 2), 'C', a / 10 + 1}};
                break;
            case 10:
                hist = QStringLiteral("Tarifas bancárias do período");
                document = QStringLiteral("EXTRATO");
                // Bank fees are a hundredth of a plus one cent.
                ps = {{acc("4.3.05.001", 2), 'D', a / 100 + 1}, {bank, 'C', a / 100 + 1}};
                break;
            case 11: {
                // The first debit takes a - part, so the two debits match the bank credit: a =
                // 10000 gives 6667 and 3333.
                const qint64 part = a / 3;
                hist =
                    QStringLiteral("Rateio de despesas com aluguel e energia, doc. %1").arg(nfText);
                ps = {{acc("4.3.02.001", 1), 'D', a - part},
                      {acc("4.3.02.001", 2), 'D', part},
                      {bank, 'C', a}};
                break;
            }
            case 12:
                hist = QStringLiteral("Prestação de serviços conforme %1").arg(nfText);
                // Services book a 5% deduction and the matching tax payable.
                ps = {{acc("1.1.02.001", 1), 'D', a},
                      {acc("4.1.01.001", 3), 'C', a},
                      {acc("4.1.02.001", 5), 'D', a * 5 / 100},
                      {acc("2.1.03.001", 6), 'C', a * 5 / 100}};
                break;
            case 13: {
                // Settles one of three liabilities, picked at random, for half of a plus one cent.
                const QString due[] = {acc("2.1.03.001", 1), acc("2.1.02.002", 1),
                                       acc("2.1.03.001", 6)};
                hist = QStringLiteral("Recolhimento de tributos e contribuições");
                document = QStringLiteral("GUIA%1").arg(doc, 6, 10, QLatin1Char('0'));
                ps = {{due[rng.below(3)], 'D', a / 2 + 1}, {bank, 'C', a / 2 + 1}};
                break;
            }
            case 14:
                hist = QStringLiteral("Recebimento de mercadorias em consignação, %1").arg(nfText);
                // Memorandum accounts in groups 5.1 and 5.2 record goods on consignment and leave
                // groups 1 to 4 untouched.
                ps = {{acc("5.1.01.001", 1), 'D', a}, {acc("5.2.01.001", 1), 'C', a}};
                break;
            case 15:
                hist = QStringLiteral("Adiantamento para despesas a comprovar");
                document = QStringLiteral("REC%1").arg(doc, 6, 10, QLatin1Char('0'));
                // Cash moves to the transit account. Case 16 clears that account against travel
                // expenses.
                ps = {{acc("9.1.01.001", 1), 'D', a / 20 + 1},
                      {acc("1.1.01.001", 1), 'C', a / 20 + 1}};
                break;
            case 16:
                hist = QStringLiteral("Prestação de contas de despesas de viagem");
                document = QStringLiteral("REC%1").arg(doc, 6, 10, QLatin1Char('0'));
                ps = {{acc("4.3.03.001", 4), 'D', a / 20 + 1},
                      {acc("9.1.01.001", 1), 'C', a / 20 + 1}};
                break;
            default: {
                // k selects one of the first three commercial expense accounts.
                const int k = 1 + rng.below(3);
                hist = QStringLiteral("Despesas comerciais, doc. %1").arg(nfText);
                ps = {{acc("4.3.03.001", k), 'D', a / 4 + 1}, {bank, 'C', a / 4 + 1}};
                break;
            }
            }
            // written grows by the entry's posting count.
            written += write(day, false, document, hist, ps);
        }

        // Closing of 2025: every result account into the year's result, then
        // the result into retained earnings.
        const QDate yearEnd(2025, 12, 31);
        const QString result = acc("4.4.01.001", 1);
        // Result accounts with a non-zero movement, excluding the year's result account itself.
        QStringList resultAccounts;
        for (auto it = yearMove.cbegin(); it != yearMove.cend(); ++it)
            if (isResult(it.key()) && it.key() != result && it.value() != 0)
                resultAccounts.append(it.key());
        // QHash order is unspecified; sorting fixes the order of the closing postings.
        std::sort(resultAccounts.begin(), resultAccounts.end());
        QList<Posting> close;
        qint64 net = 0;
        for (const QString& code : resultAccounts) {
            const qint64 b = yearMove.value(code);
            // Each account gets the opposite of its balance: a debit balance of 5000 gets a credit
            // of 5000, which leaves it at zero.
            close.append({code, b > 0 ? 'C' : 'D', b > 0 ? b : -b});
            net += b;
        }
        if (!close.isEmpty()) {
            // The year's result takes the balancing side: a positive net (more debits, a loss) is
            // debited to it. With net zero that posting would be zero, so it is dropped.
            close.append({result, net > 0 ? 'D' : 'C', net > 0 ? net : -net});
            if (net == 0)
                close.removeLast();
            // Written with the closing flag, so write() makes no cost-centre shares for it.
            write(yearEnd, true, QStringLiteral("ENC2025"),
                  QStringLiteral("Encerramento das contas de resultado do exercício de 2025"),
                  close);
            // No regular case posts to the result account, so r is the signed amount of the
            // closing posting. A loss leaves r positive; the transfer then credits the result
            // account back to zero and debits retained earnings.
            const qint64 r = yearMove.value(result);
            if (r != 0)
                write(yearEnd, true, QStringLiteral("ENC2025"),
                      QStringLiteral("Transferência do resultado do exercício de 2025"),
                      {{result, r > 0 ? 'C' : 'D', r > 0 ? r : -r},
                       {acc("3.1.03.001", 1), r > 0 ? 'D' : 'C', r > 0 ? r : -r}});
        }
        // Filled once for all the rows written above, in the same transaction and before the
        // commit.
        db::rebuildAggregates(db);
        if (!db.commit())
            db::fail(QStringLiteral("demo: commit"), db.lastError());
    } catch (...) {
        // Undoes everything written in the transaction, then rethrows the original exception to
        // the caller.
        db.rollback();
        throw;
    }
}

} // namespace demo
