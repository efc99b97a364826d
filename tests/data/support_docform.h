#pragma once

// A document form on the document fixture: ORDERS through the data controller,
// ORDERART through the chain, and a recording client registered with the controller.

#include "framework/data/controller/KxDBChain.h"
#include "framework/data/controller/KxDBController.h"
#include "framework/data/controller/KxDbCursor.h"
#include "platform/vcl/DataSource.h"
#include "tests/data/support_document.h"

// The document of a form: ORDERS through the controller, ORDERART through the chain.
struct Form {
    QObject module; // the form's data module: owns the datasets
    KxnQuery *master = nullptr;
    KxnQuery *detail = nullptr;
    kx::DataSource *srcMaster = nullptr;
    kx::DataSource *srcDetail = nullptr;
    KxnDBChain *chain = nullptr;
    KxnDBController *ctl = nullptr;
    DocRecorder *client = nullptr;
    QStringList log() const
    {
        QStringList out;
        for (const QString &m : client->log)
            if (!m.startsWith("DBCtl.DataChanged") && !m.startsWith("DBCtl.RecordChanged")
                && !m.startsWith("DBCtl.EditingChanged") && !m.startsWith("DBCtl.ActiveChanged"))
                out << m;
        return out;
    }
    int cmd(const QString &c, const QVariant &arg = {}) { return SendKxnMsg(client, ctl, c, arg); }
};

// A master other than the fixture's ORDERS query may be given.
inline void build(DocumentFixture &fx, Form &f, std::unique_ptr<KxnQuery> master = {})
{
    f.master = (master ? std::move(master) : fx.orders()).release();
    f.master->setParent(&f.module);
    f.detail = fx.details().release();
    f.detail->setParent(&f.module);
    f.srcMaster = new kx::DataSource(&f.module);
    f.srcMaster->setDataSet(f.master);
    f.srcDetail = new kx::DataSource(&f.module);
    f.srcDetail->setDataSet(f.detail);
    f.chain = new KxnDBChain(&f.module);
    f.chain->beginLoading();
    f.chain->SetDataSourceMaster(f.srcMaster);
    f.chain->SetDataSourceSlave(f.srcDetail);
    f.chain->SetFldNamesMaster("ERI");
    f.chain->SetFldNamesSlave("MASTERI");
    f.chain->SetActive(true);
    f.chain->Loaded();
    f.ctl = new KxnDBController(&f.module);
    f.ctl->setObjectName("ctl");
    f.ctl->beginLoading();
    f.ctl->SetDataSource(f.srcMaster);
    f.ctl->Loaded();
    f.client = new DocRecorder(&f.module);
    f.cmd("AddClient", QVariant::fromValue<QObject *>(f.client));
    f.detail->open();
    f.ctl->OpenData(true);
    f.client->log.clear();
}

